// The player panel end to end: the real window with the routines the client
// binds behind it (now playing, copy link, download), the carried engine on
// the no-sound device, and sonvela-catalog in this process serving short
// songs made by ffmpeg, with LRC lyrics and a cover picture. The list is
// filled by a real search.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/client_parts.h"
#include "app/download_dialog.h"
#include "app/main_window.h"
#include "app/picture_box.h"
#include "app/play_label.h"
#include "app/qt_text.h"
#include "app/result_list.h"
#include "app/step_slider.h"
#include "app/window_search_controls.h"
#include "app/window_timer.h"
#include "catalog/fixture_files.h"
#include "event_wait.h"
#include "player/now_playing.h"
#include "player/player_engine.h"
#include "qt_test_support.h"
#include "search/search_commands.h"
#include "served_library.h"
#include "silent_host.h"
#include "support/loopback_server.h"
#include "support/media_fixtures.h"

namespace sonvela::app {

namespace {

using namespace testing;
player::PlayerState& state() { return player_state(); }
player::PlayerEngine& engine() { return *player_state().player; }

constexpr int kLimitMs = 15000;  // only ends a hung test
constexpr unsigned kCoverColour = 0xD02030;
constexpr std::int64_t kBytesPerSecond = 44100 * 4;

Text gbk(const std::string& utf8) { return to_text(QString::fromUtf8(utf8.c_str())); }

// Rows the search lists, in this order. The third song's file is gone after
// the scan, so its media link answers 404: a dead link.
struct SongRow {
  const char* file;
  const char* title;
  const char* singer;
  double seconds;
};
const SongRow kSongs[] = {
    {"a/01.mp3", "抖音热歌 01", "歌手甲", 3.0},
    {"b/02.mp3", "抖音热歌 02", "歌手乙", 2.0},
    {"b/03.mp3", "抖音热歌 03", "歌手丙", 2.0},
    {"b/04.mp3", "抖音热歌 04", "歌手丁", 2.0},
};
constexpr int kDeadRow = 2;
const char* const kLyrics = "[00:00.00]第一句\n[00:01.00]第二句\n[00:02.00]第三句\n";

void make_songs(const std::string& root) {
  std::filesystem::create_directories(root + "/a");
  std::filesystem::create_directories(root + "/b");
  for (const SongRow& song : kSongs) {
    if (!write_tone_mp3(root + "/" + song.file, song.title, song.singer, song.seconds))
      throw std::runtime_error("ffmpeg could not make " + std::string(song.file));
  }
  catalog::testing::write_file(root + "/a/01.lrc", kLyrics);
  catalog::testing::write_file(root + "/a/cover.png", solid_png(kCoverColour));
}

class NowPlayingEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The engine goes into a private directory of this run.
    const std::string runtime = sonvela::testing::scratch_directory() + "/run";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    test_application();

    library = new ServedLibrary(make_songs);
    std::filesystem::remove(library->root() + "/" + kSongs[kDeadRow].file);

    parts = new ClientParts(client_parts());
    parts->create_player();
    player::set_fatal_error_hook([](const std::string& message) { FAIL() << message; });
    parts->install_engine_library();
    ASSERT_EQ(engine().init(0), 1);  // no sound
  }
  static void TearDownTestSuite() {
    EXPECT_EQ(engine().free(), 1);
    parts->destroy_player();
    player::set_fatal_error_hook(nullptr);
    delete parts;
    delete library;
  }

  void SetUp() override {
    state().stream_handle = 0;
    state().current_row = 0;
    state().current_lyrics = Text();
    search::page_number = 0;
    window = std::make_unique<MainWindow>();

    // The client's own routines behind the window; only the search goes to
    // this test's catalog instead of the compiled-in host.
    WindowHandlers handlers;
    parts->bind_handlers(*window, handlers);
    search_controls = std::make_unique<WindowSearchControls>(*window);
    search_commands = std::make_unique<search::SearchCommands>(
        *search_controls, search::SearchSettings{Text(library->host()), 5});
    handlers.handle_search_click = [this] { search_commands->handle_search_click(); };
    window->set_handlers(handlers);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    QTest::mouseClick(window->Button_Search, Qt::LeftButton);
    ASSERT_TRUE(wait_in_event_loop([] { return search::running_search_workers() == 0; }, kLimitMs));
    ASSERT_EQ(window->Listbox->row_count(), 4);
  }

  void TearDown() override {
    for (DownloadDialog* dialog : window->findChildren<DownloadDialog*>()) delete dialog;
    window->Time->set_period(0);
    window->set_handlers({});  // waits for any open still under way
    engine().stop(state().stream_handle);
    engine().stream_free(state().stream_handle);
    state().stream_handle = 0;
    window.reset();
  }

  QPoint row_centre(int row) const {
    ResultList* list = window->Listbox;
    return list->visualRect(list->model()->index(row, 1)).center();
  }
  void double_click(int row) {
    QTest::mouseDClick(window->Listbox->viewport(), Qt::LeftButton, {}, row_centre(row));
  }
  // The row opens in the background: wait until it shows the play look.
  bool wait_until_playing() {
    return wait_for([&] { return window->Play->caption() == "||" && state().stream_handle != 0; });
  }
  // A row of its own with these links, after the searched ones.
  int add_row(const std::string& title, const std::string& media_url,
              const std::string& picture_url) {
    ResultList* list = window->Listbox;
    const int row = list->append_row();
    list->set_cell_text(row, 1, Text(title));
    list->set_cell_text(row, 2, Text("singer"));
    list->set_cell_text(row, 4, Text(media_url));
    list->set_cell_text(row, 5, Text(picture_url));
    return row;
  }
  void click_row(int row) {
    QTest::mouseClick(window->Listbox->viewport(), Qt::LeftButton, {}, row_centre(row));
  }
  void click_play() { QTest::mouseClick(window->Play, Qt::LeftButton); }
  // The user moves the slider one step with the arrow key, onto `position`.
  void step_slider_to(int position) {
    window->Bar->set_position(position - 1);
    QTest::keyClick(window->Bar, Qt::Key_Right);
  }

  bool wait_for(const std::function<bool()>& done, int limit_ms = kLimitMs) {
    return wait_in_event_loop(done, limit_ms);
  }
  bool playing() const {
    return state().stream_handle != 0 && engine().is_active(state().stream_handle) == 1;
  }
  // Playing, or back to playing after a moment of waiting for data (stalled),
  // which a loaded machine may cause.
  bool plays_on() {
    return wait_for([&] { return playing(); });
  }
  Text caption(const QLabel* label) const { return caption_of(label); }
  Text song_name_of(int row) const {
    return gbk(std::string(kSongs[row].title) + " - " + kSongs[row].singer);
  }
  Text link_of(int row) const { return window->Listbox->cell_text(row, 4); }

  // The dialog the menu's "Download" opens for `row`; null when none opened.
  DownloadDialog* open_download_dialog(int row) {
    const auto before = window->findChildren<DownloadDialog*>();
    window->Listbox->set_current_selection(row);
    for (QAction* item : window->list_menu->actions())
      if (item->text() == "Download") item->trigger();
    DownloadDialog* opened = nullptr;
    for (DownloadDialog* dialog : window->findChildren<DownloadDialog*>())
      if (!before.contains(dialog)) opened = dialog;
    return opened;
  }

  static inline ServedLibrary* library = nullptr;
  static inline ClientParts* parts = nullptr;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<WindowSearchControls> search_controls;
  std::unique_ptr<search::SearchCommands> search_commands;
};

TEST_F(NowPlayingEndToEnd, DoubleClickPlaysWithNameCoverClockAndLyricLines) {
  EXPECT_EQ(caption(window->Time_text), "00:00 | 00:00");
  double_click(0);
  EXPECT_EQ(window->Listbox->current_selection(), 0);
  EXPECT_EQ(state().current_row, 0);
  EXPECT_EQ(caption(window->Song_Name), song_name_of(0));
  ASSERT_TRUE(wait_until_playing());
  EXPECT_EQ(window->Time->period(), 100);
  ASSERT_NE(state().stream_handle, 0u);

  // The cover, fetched from the catalog and stretched over the whole box.
  ASSERT_TRUE(window->Pic->has_picture());
  EXPECT_EQ(window->Pic->shown_picture().size(), QSize(100, 100));
  EXPECT_EQ(window->Pic->shown_picture().pixelColor(50, 50), QColor::fromRgb(kCoverColour));

  // Each caption the lyric line takes, with the clock beside it at that moment.
  std::vector<std::pair<std::string, std::string>> lines;
  ASSERT_TRUE(wait_for([&] {
    const std::string line = caption(window->Lrc_text).str();
    if (lines.empty() || lines.back().first != line)
      lines.emplace_back(line, caption(window->Time_text).str());
    return caption(window->Time_text).str().starts_with("00:01");
  }));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"", "00:00 | 00:00"},
      {gbk("第一句\r\n").str(), "00:00 | 00:03"},
      {gbk("第二句\r\n").str(), "00:01 | 00:03"},
  };
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(plays_on());
  EXPECT_GT(window->Bar->position(), 300);  // a third of the song is behind
}

TEST_F(NowPlayingEndToEnd, SliderAtFiveHundredSeeksToTheMiddle) {
  double_click(0);
  ASSERT_TRUE(wait_for([&] { return engine().get_position(state().stream_handle) > 0; }));
  click_play();  // paused, so the place it seeks to stays put for reading
  ASSERT_EQ(engine().is_active(state().stream_handle), player::kActivityPaused);
  const std::int64_t length = engine().get_length(state().stream_handle);

  step_slider_to(500);
  // (500 x L) / 1000, which the engine puts on a whole sample frame (4 bytes).
  const auto middle = static_cast<std::int64_t>(500.0 * static_cast<double>(length) / 1000);
  EXPECT_EQ(engine().get_position(state().stream_handle), middle / 4 * 4);
  // The tick runs at once: slider and clock show the new place.
  EXPECT_NEAR(window->Bar->position(), 500, 1);
  EXPECT_EQ(caption(window->Time_text), "00:01 | 00:03");
}

TEST_F(NowPlayingEndToEnd, PlayButtonPausesAndResumesFromThePausedPlace) {
  double_click(0);
  ASSERT_TRUE(
      wait_for([&] { return engine().get_position(state().stream_handle) > kBytesPerSecond / 2; }));
  const std::uint32_t stream = state().stream_handle;

  click_play();
  EXPECT_EQ(window->Play->caption(), ">");
  EXPECT_EQ(window->Time->period(), 0);
  EXPECT_EQ(engine().is_active(stream), player::kActivityPaused);
  const std::int64_t paused_at = engine().get_position(stream);
  const Text clock = caption(window->Time_text);
  QTest::qWait(300);
  EXPECT_EQ(engine().get_position(stream), paused_at);
  EXPECT_EQ(caption(window->Time_text), clock);

  // Another row selected meanwhile: the play button still resumes this one.
  click_row(3);
  ASSERT_EQ(window->Listbox->current_selection(), 3);
  click_play();
  EXPECT_EQ(window->Play->caption(), "||");
  EXPECT_EQ(window->Time->period(), 100);
  EXPECT_EQ(state().stream_handle, stream);
  EXPECT_EQ(state().current_row, 0);
  EXPECT_EQ(caption(window->Song_Name), song_name_of(0));
  EXPECT_GE(engine().get_position(stream), paused_at);
  EXPECT_LT(engine().get_position(stream),
            paused_at + kBytesPerSecond / 4);  // not from the start, not skipped
  ASSERT_TRUE(
      wait_for([&] { return engine().get_position(stream) > paused_at + kBytesPerSecond / 10; }));
  EXPECT_TRUE(plays_on());
}

TEST_F(NowPlayingEndToEnd, EndOfTheLastRowWrapsToTheFirstAndPlaysIt) {
  double_click(3);
  ASSERT_TRUE(wait_for([&] { return engine().get_position(state().stream_handle) > 0; }));
  const std::uint32_t last = state().stream_handle;
  step_slider_to(900);  // the last fifth of a second
  ASSERT_TRUE(wait_for([&] { return state().current_row != 3; }));
  EXPECT_EQ(state().current_row, 0);
  EXPECT_EQ(window->Listbox->current_selection(), 0);
  EXPECT_EQ(caption(window->Song_Name), song_name_of(0));
  ASSERT_TRUE(wait_until_playing());
  EXPECT_NE(state().stream_handle, last);
  EXPECT_TRUE(wait_for([&] { return engine().get_position(last) == -1; }));  // freed
  EXPECT_EQ(window->Time->period(), 100);
  EXPECT_TRUE(window->Pic->has_picture());  // row 0's cover
  ASSERT_TRUE(wait_for([&] { return engine().get_position(state().stream_handle) > 0; }));
  EXPECT_TRUE(plays_on());
}

TEST_F(NowPlayingEndToEnd, RowWithADeadLinkIsSkipped) {
  double_click(kDeadRow);
  EXPECT_EQ(caption(window->Song_Name), song_name_of(kDeadRow));
  // It never looks as if it plays, and says why before it steps on.
  bool said = false, looked_playing = false;
  ASSERT_TRUE(wait_for([&] {
    said = said || caption(window->Lrc_text) == "This song cannot be played.";
    looked_playing =
        looked_playing || (state().current_row == kDeadRow && window->Play->caption() == "||");
    return state().current_row == kDeadRow + 1;
  }));
  EXPECT_TRUE(said);
  EXPECT_FALSE(looked_playing);
  EXPECT_FALSE(window->Pic->has_picture());  // folder b has no cover: 404
  EXPECT_EQ(window->Listbox->current_selection(), kDeadRow + 1);
  EXPECT_EQ(caption(window->Song_Name), song_name_of(kDeadRow + 1));
  ASSERT_TRUE(wait_until_playing());
  ASSERT_TRUE(wait_for([&] { return engine().get_position(state().stream_handle) > 0; }));
  EXPECT_TRUE(plays_on());
  // Songs without lyrics say so on every tick.
  ASSERT_TRUE(
      wait_for([&] { return caption(window->Lrc_text) == "No lyrics that match the song."; }));
}

// A cover host or a media host that accepts the request and never answers:
// the double-click comes back at once with the title shown and the row not
// yet playing, the window goes on answering, and a double-click on another
// row plays that one while the silent open is still under way.
TEST_F(NowPlayingEndToEnd, SilentCoverAndMediaHostsNeverHoldTheWindow) {
  const struct {
    const char* name;
    bool silent_cover;
  } cases[] = {{"silent cover host", true}, {"silent media host", false}};
  for (const auto& c : cases) {
    SilentHost silent;
    const std::string good_media = link_of(0).str();
    const std::string good_cover = window->Listbox->cell_text(0, 5).str();
    const int row = add_row(c.name, c.silent_cover ? good_media : silent.url("/silent"),
                            c.silent_cover ? silent.url("/silent") : good_cover);

    double_click(row);
    EXPECT_EQ(caption(window->Song_Name), Text(std::string(c.name) + " - singer")) << c.name;
    ASSERT_TRUE(wait_for([&] { return silent.accepted() == 1; })) << c.name;
    // The handler came back while the request was still waiting for its
    // answer, and the row does not look as if it plays.
    EXPECT_EQ(silent.closed_by_client(), 0) << c.name;
    EXPECT_NE(window->Play->caption(), "||") << c.name;
    EXPECT_EQ(state().stream_handle, 0u) << c.name;

    double_click(0);
    ASSERT_TRUE(wait_until_playing()) << c.name;
    EXPECT_EQ(caption(window->Song_Name), song_name_of(0)) << c.name;
    EXPECT_EQ(window->Pic->shown_picture().pixelColor(50, 50), QColor::fromRgb(kCoverColour))
        << c.name;
    EXPECT_EQ(silent.closed_by_client(), 0) << c.name;  // the silent open is still under way
    // The silent host goes away: the dropped open ends and changes nothing.
    window->Listbox->removeRow(row);
  }
  const std::uint32_t playing_now = state().stream_handle;
  ASSERT_TRUE(wait_for([&] { return engine().get_position(playing_now) > 0; }));
  EXPECT_EQ(caption(window->Song_Name), song_name_of(0));
  EXPECT_TRUE(plays_on());
}

// The program ending while a row still opens on a silent host: the engine
// the open is using stays (the process is about to end and the system takes
// it back) rather than being destroyed under the open.
TEST_F(NowPlayingEndToEnd, EndingWhileARowOpensLeavesTheEngineToTheOpen) {
  {
    SilentHost silent;
    const int row =
        add_row("silent media host", silent.url("/silent"), window->Listbox->cell_text(0, 5).str());
    double_click(row);
    ASSERT_TRUE(wait_for([&] { return silent.accepted() == 1; }));
    parts->destroy_player();
    EXPECT_TRUE(state().player.has_value());
  }
  // The host goes away: the open ends, and the engine it used still answers.
  EXPECT_TRUE(wait_until_playing());
}

// A media host that goes away while its song plays: a seek it can no longer
// serve fails, the clock does not stand still on it, and the next row plays.
TEST_F(NowPlayingEndToEnd, SeekOnAHostThatWentAwayMovesOn) {
  catalog::testing::TemporaryFolder folder;
  const std::string song = folder.path() + "/long.mp3";
  ASSERT_TRUE(write_tone_mp3(song, "long", "singer", 30));
  auto host = std::make_unique<sonvela::testing::LoopbackServer>();
  // A sixth of the song arrives, then the host sends nothing more.
  const std::string bytes = catalog::testing::read_file(song);
  host->serve_stalling("/long.mp3", bytes, bytes.size() / 6);
  const int row = add_row("gone", host->url("/long.mp3"), "");  // row 0 comes after it
  double_click(row);
  ASSERT_TRUE(wait_until_playing());
  ASSERT_TRUE(wait_for([&] { return engine().get_position(state().stream_handle) > 0; }));
  host.reset();
  step_slider_to(800);  // far past what arrived
  ASSERT_TRUE(wait_for([&] { return state().current_row == 0; }));
  ASSERT_TRUE(wait_until_playing());
  EXPECT_EQ(caption(window->Song_Name), song_name_of(0));
  ASSERT_TRUE(wait_for([&] { return engine().get_position(state().stream_handle) > 0; }));
  EXPECT_TRUE(plays_on());
}

TEST_F(NowPlayingEndToEnd, CopyLinkFromTheMenuPutsTheSongsUrlOnTheClipboard) {
  QGuiApplication::clipboard()->setText("before");
  // A right click on the row selects it and opens the menu beside the cursor.
  QTest::mouseClick(window->Listbox->viewport(), Qt::RightButton, {}, row_centre(1));
  QMenu* menu = window->list_menu;
  ASSERT_TRUE(wait_for([&] { return menu->isVisible(); }));
  EXPECT_EQ(window->Listbox->current_selection(), 1);

  QString said;
  when_message_box_shows([&](QMessageBox* box) {
    said = box->text();
    press_button(box, QMessageBox::Ok);
  });
  const QRect item = menu->actionGeometry(menu->actions().at(0));  // "Copy link"
  QTest::mouseMove(menu, item.center());
  QTest::mouseClick(menu, Qt::LeftButton, {}, item.center());
  ASSERT_TRUE(wait_for([&] { return !said.isEmpty(); }));
  EXPECT_EQ(said, "Duplicated links to edits.");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), to_qstring(link_of(1)));
  const QString media = QString::fromStdString("http://" + library->host() + "/media/");
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(media));
}

TEST_F(NowPlayingEndToEnd, DownloadSavesTheCatalogSongWholeUnderItsOwnName) {
  catalog::testing::TemporaryFolder target;
  DownloadDialog* dialog = open_download_dialog(0);
  ASSERT_NE(dialog, nullptr);
  // The name comes from the catalog's Content-Disposition, not the link's id.
  ASSERT_TRUE(wait_for([&] { return QFileInfo(dialog->target_path()).fileName() == "01.mp3"; }));
  dialog->set_target_path(QString::fromStdString(target.path() + "/01.mp3"));

  QSignalSpy finished(dialog, &DownloadDialog::finished_download);
  dialog->start_download();
  ASSERT_TRUE(wait_for([&] { return finished.count() == 1; }));
  EXPECT_TRUE(finished.at(0).at(0).toBool()) << dialog->status_text().toStdString();
  const std::string original = catalog::testing::read_file(library->root() + "/" + kSongs[0].file);
  ASSERT_FALSE(original.empty());
  EXPECT_EQ(catalog::testing::read_file(target.path() + "/01.mp3"), original);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(target.path()))
    files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"01.mp3"});  // no partial file left beside it
}

TEST_F(NowPlayingEndToEnd, FailedAndCancelledDownloadsLeaveNoFile) {
  catalog::testing::TemporaryFolder target;
  const auto nothing_written = [&] { return std::filesystem::is_empty(target.path()); };

  // The dead link: the catalog answers 404.
  DownloadDialog* failed = open_download_dialog(kDeadRow);
  ASSERT_NE(failed, nullptr);
  failed->set_target_path(QString::fromStdString(target.path() + "/dead.mp3"));
  QSignalSpy failed_done(failed, &DownloadDialog::finished_download);
  failed->start_download();
  ASSERT_TRUE(wait_for([&] { return failed_done.count() == 1; }));
  EXPECT_FALSE(failed_done.at(0).at(0).toBool());
  EXPECT_TRUE(failed->status_text().contains("404")) << failed->status_text().toStdString();
  EXPECT_TRUE(nothing_written());
  failed->close();

  // A host that stops sending part way: the user cancels.
  sonvela::testing::LoopbackServer slow;
  slow.serve_stalling("/slow.mp3", std::string(1 << 20, 'x'), 64 << 10);
  const int row = window->Listbox->append_row();
  window->Listbox->set_cell_text(row, 4, Text(slow.url("/slow.mp3")));
  DownloadDialog* cancelled = open_download_dialog(row);
  ASSERT_NE(cancelled, nullptr);
  cancelled->set_target_path(QString::fromStdString(target.path() + "/slow.mp3"));
  QSignalSpy cancelled_done(cancelled, &DownloadDialog::finished_download);
  cancelled->start_download();
  ASSERT_TRUE(wait_for([&] { return cancelled->status_text().startsWith("64.0 KB"); }))
      << cancelled->status_text().toStdString();
  EXPECT_FALSE(nothing_written());  // the partial file, hidden beside the target
  QPushButton* cancel = nullptr;
  for (QPushButton* button : cancelled->findChildren<QPushButton*>())
    if (button->text() == "Cancel") cancel = button;
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_TRUE(wait_for([&] { return cancelled_done.count() == 1; }));
  EXPECT_FALSE(cancelled_done.at(0).at(0).toBool());
  EXPECT_EQ(cancelled->status_text(), "The download was cancelled.");
  EXPECT_TRUE(nothing_written());
  cancelled->close();
}

}  // namespace
}  // namespace sonvela::app
