#include "app/window_item_actions.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

#include "app/download_dialog.h"
#include "app/qt_text.h"
#include "app/result_list.h"
#include "app/ui_thread.h"
#include "platform/message_box_style.h"
#include "web/request_link.h"

namespace sonvela::app {

namespace {
constexpr int kLinkColumn = 4;  // the media URL of a result row
}

// The desktop's download folder as the XDG user dirs name it (Qt reads
// them); it may not exist yet, and is created only when a download asks.
WindowItemActions::WindowItemActions(MainWindow& window)
    : window_(window),
      download_folders_(std::make_shared<actions::DownloadFolders>(
          QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString(),
          QDir::homePath().toStdString())) {}

Text WindowItemActions::selected_link() {
  return on_ui_thread([&] {
    const int row = window_.Listbox->current_selection();
    return row < 0 ? Text() : window_.Listbox->cell_text(row, kLinkColumn);
  });
}

// Desktop clipboards on Linux carry Unicode text, so the link goes there
// converted from GBK; pasting gives back the same characters.
bool WindowItemActions::set_clipboard_text(const Text& text) {
  return on_ui_thread([&] {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    clipboard->setText(to_qstring(text));
    return true;
  });
}

int WindowItemActions::message_box(const Text& text, int style) {
  return window_.message_box(text, style);
}

void WindowItemActions::do_file_download(const std::u16string& wide_link) {
  const std::u16string link = wide_link.substr(0, wide_link.find(u'\0'));
  const QString url = QString::fromStdU16String(link);
  if (!web::is_web_link(url.toStdString())) {
    // Refused before any folder or file is made for it.
    window_.message_box(actions::kNotWebLinkMessage, platform::kStopStyle);
    return;
  }
  on_ui_thread([&] {
    auto* dialog = new DownloadDialog(url, download_folders_, &window_);  // deletes itself on close
    dialog->show();
  });
}

}  // namespace sonvela::app
