// The stored index and the watcher, on real files in a temporary folder:
// restarts that read no song, changes seen without a restart, a database
// that survives a kill, and one that is damaged or too new.

#include "catalog/library_indexer.h"
#include "catalog/audio_tags.h"
#include "catalog/live_library.h"
#include "catalog/track_search.h"
#include "catalog/track_store.h"
#include "fixture_files.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace sonvela::catalog {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

// Reads the library once and uses that same value for both the search and the title lookup, so the
// indices match the tracks even if the watcher publishes a new library meanwhile. Sorting makes
// the result independent of search order.
std::vector<std::string> titles_found(const LiveLibrary& live, std::string_view input) {
  const auto library = live.library();
  std::vector<std::string> titles;
  for (const auto index : find_tracks_by_name(*library, input))
    titles.push_back(library->tracks()[index].title);
  std::sort(titles.begin(), titles.end());
  return titles;
}

using Titles = std::vector<std::string>;

// Waits (up to a generous limit, for a loaded machine) until `input` finds `expected`.
bool eventually_finds(const LiveLibrary& live, std::string_view input, const Titles& expected) {
  // Polls every 20 ms for up to 20 s and returns as soon as the sorted titles equal `expected`.
  // The expected list must therefore be given in sorted order.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    if (titles_found(live, input) == expected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Passes the store's notice line out only when the caller asks for it; the store is returned
// whether or not a notice was set.
std::unique_ptr<TrackStore> open_store(const std::string& path, std::string* notice_out = nullptr) {
  std::string notice;
  auto store = TrackStore::open(path, notice);
  if (notice_out != nullptr) *notice_out = notice;
  return store;
}

class LibraryIndexerTest : public ::testing::Test {
 protected:
  // The database path lies in an "index" folder that SetUp does not create. Songs go under
  // music/album, so tests can add sibling folders beside it.
  void SetUp() override {
    music_ = folder_.path() + "/music";
    fs::create_directories(music_ + "/album");
    db_ = folder_.path() + "/index/catalog.sqlite";
  }
  void follow_changes(std::chrono::milliseconds fold_after);
  std::string music_;
  std::string db_;
  TemporaryFolder folder_;
};

// The first scope indexes two songs and one file with no audio, then destroys the indexer. The
// restart must restore both the tracks and the skipped entry with its reason from the database
// alone.
TEST_F(LibraryIndexerTest, RestartServesTheStoredIndexWithoutOpeningAnySong) {
  testing::write_mp3(music_ + "/album/a.mp3", testing::titled("晚風", "周杰倫"));
  testing::write_mp3(music_ + "/album/b.mp3", testing::titled("Halo", "Beyoncé"));
  testing::write_file(music_ + "/album/junk.mp3", "no audio here");
  {
    LiveLibrary live;
    LibraryIndexer indexer({music_}, open_store(db_), live);
    indexer.start();
    indexer.wait_for_first_scan();
    EXPECT_EQ(live.library()->size(), 2u);
  }
  // The counter is read after the first indexer is gone. Any later increase therefore comes from
  // the restarted indexer.
  const std::size_t opened = song_files_opened_for_tags();
  LiveLibrary live;
  LibraryIndexer indexer({music_}, open_store(db_), live);
  EXPECT_EQ(indexer.load_stored(), 2u);
  EXPECT_EQ(titles_found(live, "wf"), Titles{"晚風"});
  ASSERT_EQ(live.status()->skipped.size(), 1u);
  EXPECT_EQ(live.status()->skipped[0].path, music_ + "/album/junk.mp3");
  EXPECT_EQ(live.status()->skipped[0].reason, SkipReason::no_audio_stream);
  // The rescan finds nothing new: still no song opened.
  indexer.start();
  indexer.wait_for_first_scan();
  // An unchanged counter shows that the rescan of unchanged files read none of them.
  EXPECT_EQ(song_files_opened_for_tags(), opened);
  EXPECT_EQ(titles_found(live, "beyonce"), Titles{"Halo"});
}

// Changes seen through the watcher, each applied on top of the library before
// it, or (`fold_after` zero) folded into a whole index after every change, the
// fold taking long enough that the next change comes while it is under way.
void LibraryIndexerTest::follow_changes(std::chrono::milliseconds fold_after) {
  testing::write_mp3(music_ + "/album/a.mp3", testing::titled("First", "Singer"));
  LiveLibrary live;
  LibraryIndexer::Timing timing;
  // A short quiet time lets the watcher apply each change soon after it happens. That keeps the 20
  // s polls well within limits.
  timing.quiet = std::chrono::milliseconds(50);
  timing.fold_after = fold_after;
  timing.fold_delay =
      fold_after.count() == 0 ? std::chrono::milliseconds(400) : std::chrono::milliseconds(0);
  LibraryIndexer indexer({music_}, open_store(db_), live, timing);
  indexer.start();
  indexer.wait_for_first_scan();
  ASSERT_EQ(titles_found(live, "singer"), Titles{"First"});

  testing::write_mp3(music_ + "/album/b.mp3", testing::titled("Added", "Singer"));
  EXPECT_TRUE(eventually_finds(live, "singer", {"Added", "First"}));
  testing::write_mp3(music_ + "/album/a.mp3", testing::titled("Changed", "Singer"));
  EXPECT_TRUE(eventually_finds(live, "singer", {"Added", "Changed"}));
  // The search for "renamed" finds "Added", so the test expects the renamed file to be matched
  // through its new file name.
  fs::rename(music_ + "/album/b.mp3", music_ + "/album/renamed.mp3");
  EXPECT_TRUE(eventually_finds(live, "renamed", {"Added"}));
  fs::remove(music_ + "/album/a.mp3");
  EXPECT_TRUE(eventually_finds(live, "singer", {"Added"}));
  // A new folder, and a song put in it afterwards.
  fs::create_directories(music_ + "/new/deeper");
  testing::write_mp3(music_ + "/new/deeper/c.mp3", testing::titled("Deep", "Singer"));
  EXPECT_TRUE(eventually_finds(live, "singer", {"Added", "Deep"}));
  testing::write_mp3(music_ + "/new/deeper/d.mp3", testing::titled("Deeper", "Singer"));
  EXPECT_TRUE(eventually_finds(live, "singer", {"Added", "Deep", "Deeper"}));
  // A folder moved out of the library takes its songs along.
  fs::rename(music_ + "/new", folder_.path() + "/elsewhere");
  EXPECT_TRUE(eventually_finds(live, "singer", {"Added"}));
  // With fold_after zero, the test waits up to 20 s for the layered library to be folded away, and
  // expects at least one fold. With one minute, no fold is expected during the test, so the
  // changes are still layered.
  if (fold_after.count() == 0) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (live.library()->layered() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(live.library()->layered());
    EXPECT_GT(indexer.folds(), 0u);
    EXPECT_EQ(titles_found(live, "singer"), Titles{"Added"});
  } else {
    EXPECT_TRUE(live.library()->layered());
  }
  // Stopped before a second indexer opens the same database, so the reload sees everything the
  // watcher stored.
  indexer.stop();
  // What the watcher saw was stored.
  LiveLibrary restarted;
  LibraryIndexer again({music_}, open_store(db_), restarted);
  again.load_stored();
  EXPECT_EQ(titles_found(restarted, "singer"), Titles{"Added"});
}

TEST_F(LibraryIndexerTest, WatcherSeesAddedChangedRenamedAndRemovedSongs) {
  follow_changes(std::chrono::minutes(1));
}

TEST_F(LibraryIndexerTest, ChangesFoldedIntoTheWholeIndexMeanwhileAreKept) {
  follow_changes(std::chrono::milliseconds(0));
}

TEST_F(LibraryIndexerTest, AKilledIndexerLeavesADatabaseThatOpensAndGoesOn) {
  // Each song is 0.2 s long to keep 620 files quick to write and scan.
  constexpr int kSongs = 620;  // more than one batch of writes
  for (int i = 0; i < kSongs; ++i) {
    testing::write_mp3(music_ + "/album/" + std::to_string(1000 + i) + ".mp3",
                       testing::titled("Song " + std::to_string(i)), 0.2);
  }
  // The indexer runs in a forked child so that SIGKILL ends it abruptly while the parent survives
  // to inspect the database. _exit(0) is reached only if the kill never happened, and the parent
  // rejects that case through WIFSIGNALED.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Killed in the middle of the second batch, with no chance to clean up.
    LiveLibrary live;
    LibraryIndexer indexer({music_}, open_store(db_), live);
    LibraryIndexer::Reports reports;
    reports.progress = [](const ScanProgress& progress) {
      if (progress.done == 550) ::raise(SIGKILL);
    };
    indexer.start(std::move(reports));
    indexer.wait_for_first_scan();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  std::string notice;
  LiveLibrary live;
  LibraryIndexer indexer({music_}, open_store(db_, &notice), live);
  // An empty notice means the database opened as it was, not started afresh.
  EXPECT_EQ(notice, "");
  const std::size_t stored = indexer.load_stored();
  // At least 500 stored and fewer than all 620: some of the songs were stored, and the kill came
  // before the rest.
  EXPECT_GE(stored, 500u);
  EXPECT_LT(stored, static_cast<std::size_t>(kSongs));
  const std::size_t opened = song_files_opened_for_tags();
  indexer.start();
  indexer.wait_for_first_scan();
  EXPECT_EQ(live.library()->size(), static_cast<std::size_t>(kSongs));
  // Only what the killed scan had not stored is read again.
  EXPECT_EQ(song_files_opened_for_tags() - opened, kSongs - stored);
}

// The setup links one file outside the library, one file inside it, one folder outside it, and a
// loop back to the library root. Only the real file and the inside link are expected, giving
// "Inside Song" twice. The loop must add nothing more, and every track path must lie under music_.
TEST_F(LibraryIndexerTest, LinksAreFollowedOnlyToFilesInsideTheLibrary) {
  fs::create_directories(folder_.path() + "/outside");
  testing::write_mp3(folder_.path() + "/outside/secret.mp3", testing::titled("Outside Song"));
  testing::write_mp3(music_ + "/album/inside.mp3", testing::titled("Inside Song"));
  fs::create_symlink(folder_.path() + "/outside/secret.mp3", music_ + "/album/link-out.mp3");
  fs::create_symlink(music_ + "/album/inside.mp3", music_ + "/link-in.mp3");
  fs::create_directory_symlink(folder_.path() + "/outside", music_ + "/folder-out");
  fs::create_directory_symlink(music_, music_ + "/album/loop");
  LiveLibrary live;
  LibraryIndexer indexer({music_}, open_store(db_), live);
  indexer.start();
  indexer.wait_for_first_scan();
  EXPECT_EQ(titles_found(live, "song"), (Titles{"Inside Song", "Inside Song"}));
  for (const Track& track : live.library()->tracks()) {
    EXPECT_TRUE(live.library()->track_path(track).starts_with(music_ + "/")) << track.file_name;
  }
}

TEST_F(LibraryIndexerTest, DamagedOlderOrNewerDatabasesAreStartedAfreshWithOneLine) {
  testing::write_mp3(music_ + "/album/a.mp3", testing::titled("Kept"));
  // Each case starts from a good database written by a full scan, then spoils it.
  const auto index_once = [&] {
    LiveLibrary live;
    LibraryIndexer indexer({music_}, open_store(db_), live);
    indexer.start();
    indexer.wait_for_first_scan();
  };
  // Sets the SQLite header's user_version without touching the tables, so only the version check
  // can reject the database. 1 is expected to be reported as older and 99 as newer.
  const auto set_version = [&](const char* pragma) {
    sqlite3* db = nullptr;
    sqlite3_open(db_.c_str(), &db);
    sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
    sqlite3_close(db);
  };
  const struct {
    const char* reason;
    std::function<void()> spoil;
  } cases[] = {
      {"an older version of sonvela-catalog wrote it",
       [&] { set_version("PRAGMA user_version=1"); }},
      {"it is damaged or not a database",
       [&] { testing::write_file(db_, std::string(8192, 'x')); }},
      {"a newer version of sonvela-catalog wrote it",
       [&] { set_version("PRAGMA user_version=99"); }},
  };
  for (const auto& c : cases) {
    index_once();
    c.spoil();
    std::string notice;
    // The store must still open, with one notice line naming the reason. load_stored then finds
    // nothing, and a fresh scan finds the song again.
    auto store = open_store(db_, &notice);
    ASSERT_TRUE(store);
    EXPECT_EQ(notice,
              "sonvela-catalog: the index " + db_ + " was started afresh (" + c.reason + ")");
    LiveLibrary live;
    LibraryIndexer indexer({music_}, std::move(store), live);
    EXPECT_EQ(indexer.load_stored(), 0u);
    indexer.start();
    indexer.wait_for_first_scan();
    EXPECT_EQ(titles_found(live, "kept"), Titles{"Kept"}) << c.reason;
  }
}

TEST_F(LibraryIndexerTest, PastTheWatchLimitChangesArriveByRescansSaidOnce) {
  fs::create_directories(music_ + "/more/deeper");
  testing::write_mp3(music_ + "/album/a.mp3", testing::titled("First", "Singer"));
  LiveLibrary live;
  LibraryIndexer::Timing timing;
  timing.quiet = std::chrono::milliseconds(50);
  timing.rescan_period = std::chrono::milliseconds(100);
  // With a limit of two watched folders, songs under "more" and "later" can appear only through
  // the 100 ms rescans.
  timing.watch_limit = 2;  // the library folder and "album"; "more" is past the limit
  LibraryIndexer indexer({music_}, open_store(db_), live, timing);
  std::mutex mutex;
  std::vector<std::string> notices;
  LibraryIndexer::Reports reports;
  // The callback may run on another thread than the test, so the vector is guarded by the mutex.
  reports.notice = [&](const std::string& line) {
    std::lock_guard lock(mutex);
    notices.push_back(line);
  };
  indexer.start(std::move(reports));
  indexer.wait_for_first_scan();
  EXPECT_EQ(live.status()->notice,
            "Too many folders to watch: changes are picked up by a rescan every minute.");

  // Nothing watches these folders; the rescans find their songs all the same.
  testing::write_mp3(music_ + "/more/deeper/b.mp3", testing::titled("Second", "Singer"));
  EXPECT_TRUE(eventually_finds(live, "singer", {"First", "Second"}));
  fs::create_directories(music_ + "/later");
  testing::write_mp3(music_ + "/later/c.mp3", testing::titled("Third", "Singer"));
  EXPECT_TRUE(eventually_finds(live, "singer", {"First", "Second", "Third"}));
  indexer.stop();
  std::lock_guard lock(mutex);
  // Several rescans run before stop, yet only one notice line is expected.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("limit of watched folders"), std::string::npos) << notices[0];
}

// As root every file can be read, so the scan runs in a child process that
// has given up root (as the nobody user) and tells what it found through a pipe.
TEST_F(LibraryIndexerTest, UnreadableFilesAndFoldersAreNamedAndPassedOver) {
  testing::write_mp3(music_ + "/album/open.mp3", testing::titled("Readable"));
  testing::write_mp3(music_ + "/album/locked.mp3", testing::titled("Locked"));
  fs::create_directories(music_ + "/closed");
  testing::write_mp3(music_ + "/closed/inside.mp3", testing::titled("Behind A Closed Folder"));
  // The parent folders are opened to everyone so that the unprivileged child can reach the music
  // at all. Mode 0 then blocks one file and one folder.
  for (const std::string& path : {folder_.path(), music_, music_ + "/album"})
    ::chmod(path.c_str(), 0755);
  ::chmod((music_ + "/album/open.mp3").c_str(), 0644);
  ::chmod((music_ + "/album/locked.mp3").c_str(), 0);
  ::chmod((music_ + "/closed").c_str(), 0);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    constexpr uid_t kNobody = 65534;
    // Supplementary groups and the group id are dropped before the user id, because once the user
    // id is nobody the process can no longer change its groups. When the test does not run as
    // root, the current user runs the scan and mode 0 still blocks access. Exit code 3 marks the
    // case where root could not be given up.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0)) {
      ::_exit(3);
    }
    LiveLibrary live;
    // No store is passed, so this scan writes no database.
    LibraryIndexer indexer({music_}, nullptr, live);
    indexer.start();
    indexer.wait_for_first_scan();
    std::string told;
    for (const Track& track : live.library()->tracks()) told += "song " + track.title + "\n";
    for (const SkippedFile& file : live.status()->skipped) {
      told += "skipped " + file.path + " " + std::string(skip_reason_text(file.reason)) + "\n";
    }
    for (const std::string& folder : live.status()->unreadable_folders)
      told += "unreadable " + folder + "\n";
    const bool written =
        ::write(pipe_fds[1], told.data(), told.size()) == static_cast<ssize_t>(told.size());
    ::_exit(written ? 0 : 4);
  }
  ::close(pipe_fds[1]);
  // The parent closed its write end first. Otherwise read would never see end of file once the
  // child exits.
  std::string told;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    told.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod((music_ + "/closed").c_str(), 0755);  // so the temporary folder can be removed
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "3: could not give up root";
  // Only the readable song is found. The locked file is listed as skipped with the unreadable
  // reason, and the closed folder is named. The song inside that folder appears nowhere.
  EXPECT_EQ(told,
            "song Readable\n"
            "skipped " +
                music_ + "/album/locked.mp3 " +
                std::string(skip_reason_text(SkipReason::unreadable)) +
                "\n"
                "unreadable " +
                music_ + "/closed\n");
}

}  // namespace
}  // namespace sonvela::catalog
