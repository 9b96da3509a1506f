#pragma once
// Keeps the served library in step with the folders: serves the stored index
// at once, then on a thread of its own rescans every folder (reading tags only
// of new or changed files), and from then on follows the folders' changes
// through inotify, a short quiet moment after the last one so that copying an
// album reads each song once. A change indexes only the songs it touches, on
// top of the library it changes; once such changes pile up, or the folders
// have been quiet a while, a thread of its own indexes the whole library
// again while the changes go on. Where the kernel's watch limit is reached it
// rescans every minute instead, and says so once.

#include "catalog/folder_watcher.h"
#include "catalog/library_scan.h"
#include "catalog/live_library.h"
#include "catalog/track_store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sonvela::catalog {

class LibraryIndexer {
 public:
  struct Timing {
    // Changes are applied once the folders have been quiet this long...
    std::chrono::milliseconds quiet{300};
    // ...or this long after the first of them, whichever comes first.
    std::chrono::milliseconds longest_wait{1200};
    // Full rescans when changes cannot be watched.
    std::chrono::milliseconds rescan_period{60'000};
    // Changes kept apart from the whole index are folded into it after the
    // folders have been quiet this long.
    std::chrono::milliseconds fold_after{10'000};
    // A fold waits this long before it starts (tests: changes arrive meanwhile).
    std::chrono::milliseconds fold_delay{0};
    // At most this many folders are watched (0: as many as the kernel allows).
    std::size_t watch_limit = 0;
  };

  // `roots` as library_root() gives them; `store` may be null (nothing kept).
  LibraryIndexer(std::vector<std::string> roots, std::unique_ptr<TrackStore> store,
                 LiveLibrary& live, Timing timing);
  LibraryIndexer(std::vector<std::string> roots, std::unique_ptr<TrackStore> store,
                 LiveLibrary& live)
      : LibraryIndexer(std::move(roots), std::move(store), live, Timing()) {}
  ~LibraryIndexer();
  LibraryIndexer(const LibraryIndexer&) = delete;
  LibraryIndexer& operator=(const LibraryIndexer&) = delete;

  // Publishes what the store holds, without opening any song file; returns
  // the number of songs.
  std::size_t load_stored();

  // What the thread tells: the first full scan's progress and end, and the
  // few lines a user should see (the watch-limit fall-back, a disk that
  // refuses the index). Called on the indexer's thread.
  struct Reports {
    ScanProgressCallback progress;
    std::function<void(const ScanProgress&)> first_scan_done;
    std::function<void(const std::string&)> notice;
  };

  // Starts the thread: a full scan, then watching.
  void start(Reports reports = {});

  // Ends the thread (within a file's reading) and closes the store.
  void stop();
  // For a process about to end: closes the store cleanly (waiting at most
  // for the batch being written) and tells the thread to stop, without
  // waiting for it.
  void close_store_for_exit();

  // Waits until the first full scan has been published or the indexer stopped.
  void wait_for_first_scan();

  // How many times changes have been applied (for tests that wait for one).
  std::size_t updates() const { return updates_.load(); }
  // How many times changes have been folded into a whole index.
  std::size_t folds() const { return folds_.load(); }

 private:
  struct Scope {
    std::string path;
    enum Kind { one_file, one_folder, folder_tree } kind;
    bool holds(const std::string& folder, const std::string& file_name) const;
  };

  // One applied change, kept to be applied again to a library folded meanwhile.
  struct AppliedChange {
    std::vector<Scope> scopes;
    std::vector<Library::NewTrack> added;
  };

  void run();
  int wait_milliseconds() const;
  void start_fold(std::shared_ptr<const Library> library);
  void adopt_fold();
  void finish_fold();
  void full_scan(bool first);
  void apply(const std::vector<FolderChange>& changes);
  void publish(std::vector<SongRecord> records, std::vector<SkippedFile> skipped);
  void publish_library(std::shared_ptr<const Library> library, std::vector<SkippedFile> skipped);
  static Library::TrackFilter gone_with(const std::vector<Scope>& scopes);
  void drain_wake();
  void wake();
  void write_removals(const std::vector<Scope>& scopes, const std::vector<SongRecord>& found);
  void watch_folder(const std::string& folder);
  void tell(const std::string& line);
  void tell_store_failure();
  bool wait_readable(int milliseconds);

  std::vector<std::string> roots_;
  std::unique_ptr<TrackStore> store_;
  LiveLibrary& live_;
  Timing timing_;
  FolderWatcher watcher_;
  using Clock = std::chrono::steady_clock;
  bool periodic_ = false;
  Clock::time_point next_rescan_;
  Clock::time_point last_change_;
  bool store_failure_told_ = false;

  Reports reports_;
  ScanProgress last_progress_;
  std::atomic<bool> stopping_{false};
  int wake_fd_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable first_scan_done_;
  bool first_scan_published_ = false;
  std::atomic<std::size_t> updates_{0};

  std::thread fold_thread_;
  bool folding_ = false;
  std::vector<AppliedChange> since_fold_;  // while folding
  std::mutex fold_mutex_;
  std::shared_ptr<const Library> folded_;  // the fold's result, until adopted
  std::atomic<std::size_t> folds_{0};
};

}  // namespace sonvela::catalog
