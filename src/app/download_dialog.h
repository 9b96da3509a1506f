#pragma once
// The download dialog: proposes a free name in the download folder, lets the
// person choose another place, downloads on a worker thread with a progress
// bar, speed and time left, and can be cancelled and retried. The
// user-interface thread never waits for the network. What it shows is
// computed in src/actions (download_progress_text, save_target).

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "actions/download_folder.h"
#include "actions/file_download.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace sonvela::app {

class DownloadDialog : public QDialog {
  Q_OBJECT
 public:
  // `link` as the list holds it; `folders` proposes and remembers the folder.
  DownloadDialog(const QString& link, std::shared_ptr<actions::DownloadFolders> folders,
                 QWidget* parent = nullptr);
  ~DownloadDialog() override;

  QString target_path() const;
  void set_target_path(const QString& path);  // as if typed: replacing a file there is asked
  void start_download();                      // what the Download (Retry) button does
  void browse();                              // what the Browse button does
  bool is_downloading() const { return static_cast<bool>(download_); }
  QString status_text() const;
  QString close_button_text() const;
  int progress_value() const;  // -1 while the bar is busy (size unknown)

  // Stand-ins for the modal boxes, for tests: the save box (empty: cancelled)
  // and the replace question (true: replace).
  std::function<QString(const QString& start)> save_box;
  std::function<bool(const QString& existing)> ask_replace;

 signals:
  void finished_download(bool ok);

 private:
  void close_or_cancel();
  void show_progress(const actions::DownloadProgress& p);
  void show_done(const actions::DownloadResult& result);
  void use_suggested_name(const QString& name);
  void set_running(bool running);

  std::string request_url_;
  std::shared_ptr<actions::DownloadFolders> folders_;
  bool name_edited_ = false;
  bool replace_agreed_ = false;  // for the path now in the box
  bool finished_ = false;
  QLineEdit* path_edit_ = nullptr;
  QPushButton* browse_button_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* start_button_ = nullptr;
  QPushButton* close_button_ = nullptr;
  std::unique_ptr<actions::FileDownload> download_;
};

}  // namespace sonvela::app
