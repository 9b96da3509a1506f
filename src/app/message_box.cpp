#include "app/message_box.h"

#include <QMessageBox>

#include "app/qt_text.h"
#include "app/ui_thread.h"
#include "platform/message_box_style.h"

namespace sonvela::app {

namespace {

QMessageBox::Icon icon_of(int style) {
  switch (style & platform::kIconMask) {
    case platform::kIconStop: return QMessageBox::Critical;
    case platform::kIconQuestion: return QMessageBox::Question;
    case platform::kIconWarning: return QMessageBox::Warning;
    case platform::kIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

QMessageBox::StandardButtons buttons_of(int style) {
  switch (style & platform::kButtonsMask) {
    case platform::kButtonsOkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case platform::kButtonsAbortRetryIgnore:
      return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case platform::kButtonsYesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case platform::kButtonsYesNo: return QMessageBox::Yes | QMessageBox::No;
    case platform::kButtonsRetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
  }
}

QMessageBox::StandardButton default_of(int style) {
  switch (style & platform::kButtonsMask) {
    case platform::kButtonsAbortRetryIgnore: return QMessageBox::Abort;
    case platform::kButtonsYesNoCancel:
    case platform::kButtonsYesNo: return QMessageBox::Yes;
    case platform::kButtonsRetryCancel: return QMessageBox::Retry;
    default: return QMessageBox::Ok;
  }
}

int result_of(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok: return kResultOk;
    case QMessageBox::Abort: return kResultAbort;
    case QMessageBox::Retry: return kResultRetry;
    case QMessageBox::Ignore: return kResultIgnore;
    case QMessageBox::Yes: return kResultYes;
    case QMessageBox::No: return kResultNo;
    default: return kResultCancel;  // Cancel, or closed without a button
  }
}

int show_box(QWidget* owner, const Text& text, int style) {
  QMessageBox box(owner);
  box.setWindowTitle(QString::fromUtf8(kMessageBoxCaption));
  box.setTextFormat(Qt::PlainText);  // a song title is never markup
  box.setText(to_qstring(text));
  box.setIcon(icon_of(style));
  box.setStandardButtons(buttons_of(style));
  // The first button of the style takes Enter, as on the platform the style
  // numbers come from.
  box.setDefaultButton(default_of(style));
  if (box.button(QMessageBox::Cancel)) box.setEscapeButton(QMessageBox::Cancel);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  return clicked ? result_of(box.standardButton(clicked)) : kResultCancel;
}

}  // namespace

int message_box(QWidget* owner, const Text& text, int style) {
  return on_ui_thread([&] { return show_box(owner, text, style); });
}

}  // namespace sonvela::app
