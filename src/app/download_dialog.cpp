#include "app/download_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <thread>

#include "actions/download_name.h"
#include "actions/download_progress_text.h"
#include "actions/save_target.h"
#include "web/request_link.h"

namespace sonvela::app {

namespace {

constexpr int kProbeTimeoutSeconds = 5;
constexpr const char* kPrompt = "Choose where to save the file, then press Download.";

// Runs `fn` on the user-interface thread later, only if `dialog` still exists.
template <typename Fn>
void post_to(const QPointer<DownloadDialog>& dialog, Fn fn) {
  QMetaObject::invokeMethod(
      qApp,
      [dialog, fn = std::move(fn)]() mutable {
        if (dialog) fn(dialog.data());
      },
      Qt::QueuedConnection);
}

std::filesystem::path to_path(const QString& s) { return std::filesystem::path(s.toStdString()); }
QString to_qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// `name` in `folder`, or the first numbered variant of it that is free there.
QString free_path(const QString& folder, const std::string& name) {
  const QDir dir(folder);
  const std::string free = actions::free_file_name(name, [&dir](const std::string& n) {
    return QFileInfo::exists(dir.filePath(QString::fromStdString(n)));
  });
  return dir.filePath(QString::fromStdString(free));
}

// A running download's thread is joined off the user-interface thread.
void release_off_thread(std::unique_ptr<actions::FileDownload> download) {
  if (download) std::thread([d = std::move(download)]() mutable { d.reset(); }).detach();
}

}  // namespace

DownloadDialog::DownloadDialog(const QString& link,
                               std::shared_ptr<actions::DownloadFolders> folders, QWidget* parent)
    : QDialog(parent),
      request_url_(web::request_link_from_utf8(link.toStdString())),
      folders_(std::move(folders)) {
  setWindowTitle("Download");
  setAttribute(Qt::WA_DeleteOnClose);
  save_box = [this](const QString& start) {
    return QFileDialog::getSaveFileName(this, "Save as", start, QString(), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
  };
  ask_replace = [this](const QString& existing) {
    const QString question = QString::fromStdString(actions::replace_question(to_path(existing)));
    return QMessageBox::question(this, "Confirm Save As", question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };

  auto* layout = new QVBoxLayout(this);
  auto* link_label = new QLabel(link, this);
  link_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  link_label->setWordWrap(true);
  layout->addWidget(link_label);

  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Save as:", this));
  path_edit_ = new QLineEdit(this);
  const actions::FolderChoice folder = folders_->propose();
  path_edit_->setText(
      free_path(to_qpath(folder.folder), actions::suggested_file_name(link.toStdString(), "")));
  connect(path_edit_, &QLineEdit::textEdited, this, [this] {
    name_edited_ = true;
    replace_agreed_ = false;
  });
  row->addWidget(path_edit_, 1);
  browse_button_ = new QPushButton("Browse...", this);
  connect(browse_button_, &QPushButton::clicked, this, &DownloadDialog::browse);
  row->addWidget(browse_button_);
  layout->addLayout(row);

  progress_ = new QProgressBar(this);
  progress_->setRange(0, actions::kProgressBarEnd);
  progress_->setValue(0);
  layout->addWidget(progress_);
  status_ = new QLabel(folder.note.empty() ? QString(kPrompt) : QString::fromStdString(folder.note),
                       this);
  status_->setWordWrap(true);
  layout->addWidget(status_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  start_button_ = new QPushButton("Download", this);
  start_button_->setDefault(true);
  connect(start_button_, &QPushButton::clicked, this, &DownloadDialog::start_download);
  buttons->addWidget(start_button_);
  close_button_ = new QPushButton("Close", this);
  connect(close_button_, &QPushButton::clicked, this, &DownloadDialog::close_or_cancel);
  buttons->addWidget(close_button_);
  layout->addLayout(buttons);
  resize(520, 170);

  // The server may name the file better than the link does; ask in the
  // background and use its name unless the person has chosen one meanwhile.
  const QPointer<DownloadDialog> self(this);
  std::thread([self, url = request_url_, link = link.toStdString()] {
    const std::string disposition = actions::probe_content_disposition(url, kProbeTimeoutSeconds);
    if (disposition.empty()) return;
    const QString name = QString::fromStdString(actions::suggested_file_name(link, disposition));
    post_to(self, [name](DownloadDialog* d) { d->use_suggested_name(name); });
  }).detach();
}

DownloadDialog::~DownloadDialog() {
  if (download_) download_->cancel();
  release_off_thread(std::move(download_));
}

QString DownloadDialog::target_path() const { return path_edit_->text(); }
void DownloadDialog::set_target_path(const QString& path) {
  path_edit_->setText(path);
  name_edited_ = true;
  replace_agreed_ = false;
}
QString DownloadDialog::status_text() const { return status_->text(); }
QString DownloadDialog::close_button_text() const { return close_button_->text(); }
int DownloadDialog::progress_value() const {
  return progress_->maximum() == 0 ? -1 : progress_->value();
}

void DownloadDialog::use_suggested_name(const QString& name) {
  if (name_edited_ || download_ || finished_) return;
  path_edit_->setText(free_path(QFileInfo(path_edit_->text()).absolutePath(), name.toStdString()));
}

void DownloadDialog::browse() {
  const auto chosen = actions::choose_save_target(
      to_path(path_edit_->text()),
      [this](const std::filesystem::path& start) -> std::optional<std::filesystem::path> {
        const QString path = save_box(to_qpath(start));
        if (path.isEmpty()) return std::nullopt;
        return to_path(path);
      },
      [this](const std::filesystem::path& existing) { return ask_replace(to_qpath(existing)); });
  if (!chosen) return;
  set_target_path(to_qpath(chosen->path));
  replace_agreed_ = chosen->replace_existing;
}

void DownloadDialog::set_running(bool running) {
  start_button_->setEnabled(!running && !finished_);
  path_edit_->setEnabled(!running && !finished_);
  browse_button_->setEnabled(!running && !finished_);
  close_button_->setText(running ? "Cancel" : "Close");
}

void DownloadDialog::start_download() {
  if (download_ || finished_ || path_edit_->text().isEmpty()) return;
  const QFileInfo target(path_edit_->text());
  if (target.exists() && !target.isDir() && !replace_agreed_) {
    // Typed or proposed before another download took the name: ask, once.
    if (!ask_replace(target.absoluteFilePath())) {
      status_->setText("Choose another name, or another folder, for the file.");
      return;
    }
    replace_agreed_ = true;
  }
  folders_->remember(to_path(target.absolutePath()));
  set_running(true);
  progress_->setRange(0, actions::kProgressBarEnd);
  progress_->setValue(0);
  status_->setText("Connecting...");
  const QPointer<DownloadDialog> self(this);
  download_ = std::make_unique<actions::FileDownload>(
      actions::DownloadRequest{request_url_, to_path(target.absoluteFilePath()), replace_agreed_},
      [self](const actions::DownloadProgress& p) {
        post_to(self, [p](DownloadDialog* d) { d->show_progress(p); });
      },
      [self](const actions::DownloadResult& result) {
        post_to(self, [result](DownloadDialog* d) { d->show_done(result); });
      });
}

void DownloadDialog::show_progress(const actions::DownloadProgress& p) {
  if (!download_) return;
  const int value = actions::running_bar_value(p);
  if (value < 0) {
    progress_->setRange(0, 0);  // unknown size: a busy bar
  } else {
    progress_->setRange(0, actions::kProgressBarEnd);
    progress_->setValue(value);
  }
  status_->setText(QString::fromStdString(actions::progress_text(p)));
}

void DownloadDialog::show_done(const actions::DownloadResult& result) {
  release_off_thread(std::move(download_));
  const bool ok = result.outcome == actions::DownloadOutcome::Finished;
  finished_ = ok;
  set_running(false);
  progress_->setRange(0, actions::kProgressBarEnd);
  if (ok) {
    progress_->setValue(actions::kProgressBarEnd);
    path_edit_->setText(to_qpath(result.saved));
    status_->setText("Saved to " + to_qpath(result.saved));
  } else {
    progress_->setValue(0);
    start_button_->setText("Retry");
    status_->setText(QString::fromStdString(result.message));
  }
  emit finished_download(ok);
}

void DownloadDialog::close_or_cancel() {
  if (download_) {
    download_->cancel();
    status_->setText("Cancelling...");
    return;
  }
  close();
}

}  // namespace sonvela::app
