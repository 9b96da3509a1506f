// The download dialog over a loopback server: the proposed folder and name,
// the Cancel/Close button through a cancel and a retry, the progress bar's
// end, and the replace question.

#include "app/download_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QPushButton>
#include <QSignalSpy>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "actions/download_progress_text.h"
#include "app/main_window.h"
#include "app/window_item_actions.h"
#include "qt_test_support.h"
#include "scripted_http_server.h"

namespace sonvela::app {
namespace {

namespace fs = std::filesystem;
using namespace testing;

constexpr std::size_t kBodySize = 200'000;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DownloadDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_application();
    dir = fs::temp_directory_path() / ("sonvela-dialog-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    for (DownloadDialog* d : dialogs) delete d;
    run_events_for(50);
    fs::remove_all(dir);
  }
  DownloadDialog* open(const std::string& path,
                       std::shared_ptr<actions::DownloadFolders> folders = nullptr) {
    if (!folders) folders = std::make_shared<actions::DownloadFolders>(dir / "Downloads", dir);
    auto* d = new DownloadDialog(QString::fromStdString(server.url(path)), folders);
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    dialogs.push_back(d);
    return d;
  }
  QPushButton* button(DownloadDialog* d, const QString& text) {
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }

  fs::path dir;
  std::atomic<bool> stall{false};
  std::string body = std::string(kBodySize, 'b');
  sonvela::testing::ScriptedHttpServer server{[this](const std::string&) {
    sonvela::testing::ScriptedReply r;
    r.body = body;
    if (stall) {
      r.send = kBodySize / 4;
      r.stall = true;
    }
    return r;
  }};
  std::vector<DownloadDialog*> dialogs;
};

TEST_F(DownloadDialogTest, ProposesAFreeNameInTheDownloadFolderCreatedForIt) {
  DownloadDialog* first = open("/song.mp3");
  // The folder did not exist: it is made, with its parents.
  EXPECT_TRUE(fs::is_directory(dir / "Downloads"));
  EXPECT_EQ(first->target_path().toStdString(), (dir / "Downloads" / "song.mp3").string());
  std::ofstream(dir / "Downloads" / "song.mp3") << "x";
  EXPECT_EQ(open("/song.mp3")->target_path().toStdString(),
            (dir / "Downloads" / "song (1).mp3").string());

  // A download folder that cannot be made: home, and the dialog says so.
  std::ofstream(dir / "file") << "x";
  DownloadDialog* fallback = open(
      "/song.mp3", std::make_shared<actions::DownloadFolders>(dir / "file" / "dl", dir / "home"));
  EXPECT_EQ(fallback->target_path().toStdString(), (dir / "home" / "song.mp3").string());
  EXPECT_EQ(fallback->status_text().toStdString(),
            "The download folder " + (dir / "file" / "dl").string() +
                " could not be created, so the file goes to your home folder.");
  DownloadDialog* unset =
      open("/song.mp3", std::make_shared<actions::DownloadFolders>("", dir / "home"));
  EXPECT_EQ(unset->status_text(),
            "No download folder is set, so the file goes to your home folder.");
}

TEST_F(DownloadDialogTest, CancelThenRetryShowsCancelAndCompletesWithTheBarAtItsEnd) {
  auto folders = std::make_shared<actions::DownloadFolders>(dir / "Downloads", dir);
  DownloadDialog* d = open("/song.mp3", folders);
  EXPECT_EQ(d->close_button_text(), "Close");
  fs::create_directory(dir / "chosen");
  d->set_target_path(QString::fromStdString((dir / "chosen" / "song.mp3").string()));
  QSignalSpy done(d, &DownloadDialog::finished_download);

  stall = true;
  d->start_download();
  EXPECT_EQ(d->close_button_text(), "Cancel");
  ASSERT_TRUE(run_events_until([&] { return d->status_text().startsWith("48.8 KB of 195.3 KB"); }))
      << d->status_text().toStdString();
  EXPECT_GT(d->progress_value(), 0);
  EXPECT_LT(d->progress_value(), actions::kProgressBarEnd);
  QPushButton* cancel = button(d, "Cancel");
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  ASSERT_TRUE(run_events_until([&] { return done.count() == 1; }));
  EXPECT_FALSE(done.at(0).at(0).toBool());
  EXPECT_EQ(d->status_text(), "The download was cancelled.");
  EXPECT_EQ(d->close_button_text(), "Close");
  EXPECT_EQ(d->progress_value(), 0);
  EXPECT_TRUE(fs::is_empty(dir / "chosen"));

  stall = false;
  QPushButton* retry = button(d, "Retry");
  ASSERT_NE(retry, nullptr);
  retry->click();
  EXPECT_EQ(d->close_button_text(), "Cancel");
  ASSERT_TRUE(run_events_until([&] { return done.count() == 2; }));
  EXPECT_TRUE(done.at(1).at(0).toBool()) << d->status_text().toStdString();
  EXPECT_EQ(d->close_button_text(), "Close");
  EXPECT_EQ(d->progress_value(), actions::kProgressBarEnd);
  EXPECT_EQ(read_file(dir / "chosen" / "song.mp3"), body);

  // The folder used is proposed to the next download of this run.
  EXPECT_EQ(open("/other.mp3", folders)->target_path().toStdString(),
            (dir / "chosen" / "other.mp3").string());
}

TEST_F(DownloadDialogTest, ReplacingIsAskedAndNoKeepsTheOldFile) {
  const fs::path old = dir / "old.mp3";
  std::ofstream(old) << "old bytes";
  DownloadDialog* d = open("/song.mp3");
  QStringList boxes;
  QStringList asked;
  QStringList picks = {QString::fromStdString(old.string()), QString()};
  d->save_box = [&](const QString& start) {
    boxes << start;
    return picks.takeFirst();
  };
  d->ask_replace = [&](const QString& existing) {
    asked << existing;
    return false;
  };
  const QString proposed = d->target_path();
  d->browse();  // picks the old file, says No, then cancels the save box
  EXPECT_EQ(asked, QStringList{QString::fromStdString(old.string())});
  EXPECT_EQ(boxes.size(), 2);
  EXPECT_EQ(d->target_path(), proposed);

  // Typed rather than picked: asked when Download is pressed.
  d->set_target_path(QString::fromStdString(old.string()));
  QSignalSpy done(d, &DownloadDialog::finished_download);
  d->start_download();
  EXPECT_EQ(asked.size(), 2);
  EXPECT_FALSE(d->is_downloading());
  run_events_for(100);
  EXPECT_EQ(done.count(), 0);
  EXPECT_EQ(read_file(old), "old bytes");

  // Yes: the file is replaced, whole.
  d->ask_replace = [](const QString&) { return true; };
  d->start_download();
  ASSERT_TRUE(run_events_until([&] { return done.count() == 1; }));
  EXPECT_TRUE(done.at(0).at(0).toBool()) << d->status_text().toStdString();
  EXPECT_EQ(read_file(old), body);
}

TEST_F(DownloadDialogTest, ALinkThatIsNotWebIsRefusedBeforeAnythingIsMade) {
  ::setenv("HOME", dir.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  MainWindow window;
  WindowItemActions actions(window);
  for (const char16_t* link :
       {u"ftp://127.0.0.1/a.mp3", u"file:///etc/hostname", u"/home/me/a.mp3"}) {
    QString said;
    QMessageBox::Icon icon{};
    when_message_box_shows([&](QMessageBox* box) {
      said = box->text();
      icon = box->icon();
      press_button(box, QMessageBox::Ok);
    });
    actions.do_file_download(link);
    EXPECT_EQ(said, actions::kNotWebLinkMessage);
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(window.findChildren<DownloadDialog*>().isEmpty());
  }
  EXPECT_FALSE(fs::exists(dir / "Downloads"));  // the folder is not even made
}

}  // namespace
}  // namespace sonvela::app
