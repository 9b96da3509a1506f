#pragma once
// The client's message box: modal, owned by the main window, caption "信息：".
// `style` is a message-box style number (platform/message_box_style.h): its
// low four bits choose the buttons, the next four the icon.
// The result numbers the button: 0 OK, 1 Cancel (also Esc and the close
// button), 2 Abort, 3 Retry, 4 Ignore, 5 Yes, 6 No.

#include "text/text.h"

class QWidget;

namespace sonvela::app {

inline constexpr const char* kMessageBoxCaption = "信息：";

enum MessageBoxResult {
  kResultOk = 0,
  kResultCancel = 1,
  kResultAbort,
  kResultRetry,
  kResultIgnore,
  kResultYes,
  kResultNo
};

// Shows the box on the user-interface thread and waits for the user; callable
// from any thread (a worker waits until the box is closed).
int message_box(QWidget* owner, const Text& text, int style);

}  // namespace sonvela::app
