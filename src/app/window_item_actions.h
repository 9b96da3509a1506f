#pragma once
// What the list's menu actions need from the window and the desktop: the
// selected row's link, the clipboard, message boxes and the download dialog.

#include <memory>

#include "actions/download_folder.h"
#include "actions/item_actions.h"
#include "app/main_window.h"

namespace sonvela::app {

class WindowItemActions : public actions::ItemActionHost {
 public:
  explicit WindowItemActions(MainWindow& window);

  Text selected_link() override;
  bool set_clipboard_text(const Text& text) override;
  int message_box(const Text& text, int style) override;
  void do_file_download(const std::u16string& wide_link) override;

 private:
  MainWindow& window_;
  // Proposes each download's folder and remembers the last one for the run.
  std::shared_ptr<actions::DownloadFolders> download_folders_;
};

}  // namespace sonvela::app
