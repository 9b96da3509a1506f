/*
 * Keeps the live library current: load_stored() publishes the stored index, and start() runs a
 * thread that does a full scan, then waits for watcher changes or a periodic rescan. Watched
 * changes are gathered until the folders are quiet, rescanned in narrow scopes and published as a
 * layered library built with Library::changed. When changes pile up or have been quiet long
 * enough, a second thread folds the library into a whole index; wake_fd_ wakes the loop for both
 * stopping and a finished fold. Changes applied while a fold runs are kept in since_fold_ and
 * applied again to the fold's result. stop() must end both threads before the store goes.
 */
#include "catalog/library_indexer.h"

#include "catalog/catalog_log.h"
#include "catalog/media_types.h"

#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace sonvela::catalog {
namespace {

// Changes are folded into a whole index at once when they touch more songs
// than this, or than this share of the library.
constexpr std::size_t kFoldAtChangedSongs = 2048;
// The fold threshold is the larger of the two limits: 100000 songs give 3125 changed songs, while
// 10000 songs give 312, so 2048 applies.
constexpr std::size_t kFoldAtChangedShare = 32;  // one song in this many

// Written by full_scan() as "%lld %.3f" and read back by load_stored().
constexpr const char* kLastScanSetting =
    "last_scan";  // "<end, seconds since 1970> <duration, seconds>"

// A name needs an extension after a dot that is not its first character, so a hidden name such as
// ".mp3" does not count as a song.
bool is_song_name(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 &&
         audio_format_for_extension(name.substr(dot)).has_value();
}

// A folder counts as inside itself; the '/' check stops "/music2" from counting as inside
// "/music".
bool inside(const std::string& path, const std::string& folder) {
  return path == folder ||
         (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

}  // namespace

// one_folder matches only songs directly in that folder; folder_tree also matches every subfolder.
// For one_file, the cheap length comparison is done before a full path string is built.
bool LibraryIndexer::Scope::holds(const std::string& folder, const std::string& file_name) const {
  switch (kind) {
    case one_file:
      return path.size() == folder.size() + 1 + file_name.size() &&
             path == folder + "/" + file_name;
    case one_folder: return folder == path;
    case folder_tree: return inside(folder, path);
  }
  return false;
}

// The eventfd is non-blocking so that drain_wake() returns at once when nothing was signalled.
LibraryIndexer::LibraryIndexer(std::vector<std::string> roots, std::unique_ptr<TrackStore> store,
                               LiveLibrary& live, Timing timing)
    : roots_(std::move(roots)),
      store_(std::move(store)),
      live_(live),
      timing_(timing),
      watcher_(timing.watch_limit),
      wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// The threads are stopped before the descriptor is closed, so none of them can write to it
// afterwards.
LibraryIndexer::~LibraryIndexer() {
  stop();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

// Returns the number of songs served, or 0 when there is no store. The status is copied and then
// changed, because published statuses are shared and never changed in place.
std::size_t LibraryIndexer::load_stored() {
  if (!store_) return 0;
  std::vector<SkippedFile> skipped;
  LibraryBuilder builder(store_->count());
  store_->load(roots_, [&](SongRecord& record) {
    if (record.skipped != SkipReason::none) skipped.push_back({record.path(), record.skipped});
    builder.add(record);
  });
  auto status = std::make_shared<LibraryStatus>(*live_.status());
  status->folders = roots_;
  status->skipped = std::move(skipped);
  if (const auto last = store_->setting(kLastScanSetting)) {
    long long end = 0;
    double seconds = 0;
    // When the setting does not parse as both values, the last scan time is left unchanged.
    if (std::sscanf(last->c_str(), "%lld %lf", &end, &seconds) == 2) {
      status->last_scan = std::chrono::system_clock::time_point(std::chrono::seconds(end));
      status->last_scan_seconds = seconds;
    }
  }
  auto library = std::make_shared<Library>(builder.finish());
  // The rows and the building's scratch space are gone; give their pages back.
  ::malloc_trim(0);
  const std::size_t songs = library->size();
  live_.publish(std::move(library));
  live_.publish(std::shared_ptr<const LibraryStatus>(std::move(status)));
  log_eventf("served %zu songs from the stored index", songs);
  return songs;
}

// reports_ is set before the thread starts, so run() sees it from its first step.
void LibraryIndexer::start(Reports reports) {
  reports_ = std::move(reports);
  thread_ = std::thread([this] { run(); });
}

// The eventfd write wakes a blocked poll. The store is released only after both threads are
// joined, and first_scan_published_ is set so wait_for_first_scan() returns even when the first
// scan was cut short.
void LibraryIndexer::stop() {
  stopping_ = true;
  if (wake_fd_ >= 0) {
    const std::uint64_t one = 1;
    const ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
    (void)ignored;
  }
  if (thread_.joinable()) thread_.join();
  finish_fold();
  store_.reset();
  {
    std::lock_guard lock(mutex_);
    first_scan_published_ = true;
  }
  first_scan_done_.notify_all();
}

// Unlike stop(), this only signals and closes the store; it joins no thread.
void LibraryIndexer::close_store_for_exit() {
  stopping_ = true;
  if (wake_fd_ >= 0) {
    const std::uint64_t one = 1;
    const ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
    (void)ignored;
  }
  if (store_) store_->close();
}

void LibraryIndexer::wait_for_first_scan() {
  std::unique_lock lock(mutex_);
  first_scan_done_.wait(lock, [this] { return first_scan_published_; });
}

void LibraryIndexer::tell(const std::string& line) {
  if (reports_.notice) {
    reports_.notice(line);
  } else {
    log_event(line);
  }
}

// If one watch fails for another reason, only that folder goes unwatched. Reaching the limit
// switches the whole indexer to periodic rescans for good and publishes a notice for users.
void LibraryIndexer::watch_folder(const std::string& folder) {
  if (periodic_ || !watcher_.usable()) return;
  if (watcher_.watch(folder) || !watcher_.limit_reached()) return;
  periodic_ = true;
  tell(
      "the system's limit of watched folders is reached (fs.inotify.max_user_watches); "
      "changes are picked up by a rescan every minute instead");
  auto status = std::make_shared<LibraryStatus>(*live_.status());
  status->notice = "Too many folders to watch: changes are picked up by a rescan every minute.";
  live_.publish(std::shared_ptr<const LibraryStatus>(std::move(status)));
}

// Waits until the watcher has changes, or `milliseconds` pass (-1: no limit).
// False when it is time to stop.
bool LibraryIndexer::wait_readable(int milliseconds) {
  // The watcher descriptor is polled only when it is usable; a poll interrupted by a signal is
  // retried with the same timeout.
  pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {watcher_.fd(), POLLIN, 0}};
  const nfds_t count = watcher_.usable() ? 2 : 1;
  while (::poll(fds, count, milliseconds) < 0 && errno == EINTR) {
  }
  if (stopping_) return false;
  // Reading the counter resets it, so the next poll blocks again instead of waking at once.
  drain_wake();
  return true;
}

// The wake descriptor also tells that a fold is done; it is looked at after every wait.
void LibraryIndexer::drain_wake() {
  std::uint64_t count = 0;
  const ssize_t ignored = ::read(wake_fd_, &count, sizeof count);
  (void)ignored;
}

void LibraryIndexer::wake() {
  const std::uint64_t one = 1;
  const ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
  (void)ignored;
}

// How long the loop may wait for changes before a rescan or a fold is due.
int LibraryIndexer::wait_milliseconds() const {
  using std::chrono::milliseconds;
  // Picks the earlier of the next rescan and the fold deadline. Example: fold_after of 30 s and a
  // last change 10 s ago gives 20000 ms; a past deadline gives 0; with nothing due, -1 makes poll
  // wait without limit.
  const auto now = Clock::now();
  std::optional<Clock::time_point> due;
  if (periodic_) due = next_rescan_;
  if (!folding_ && live_.library()->layered()) {
    const Clock::time_point fold_due = last_change_ + timing_.fold_after;
    if (!due || fold_due < *due) due = fold_due;
  }
  if (!due) return -1;
  return static_cast<int>(
      std::max<long long>(0, std::chrono::duration_cast<milliseconds>(*due - now).count()));
}

void LibraryIndexer::run() {
  if (!watcher_.usable()) {
    periodic_ = true;
    tell("folders cannot be watched here; changes are picked up by a rescan every minute");
  }
  // The first scan reports progress; its last progress is handed to first_scan_done.
  full_scan(/*first=*/true);
  if (!stopping_ && reports_.first_scan_done) reports_.first_scan_done(last_progress_);
  {
    std::lock_guard lock(mutex_);
    first_scan_published_ = true;
  }
  first_scan_done_.notify_all();
  while (!stopping_) {
    // A fold that ended while changes were being gathered below had its wake
    // read there: take its result before deciding how long to wait.
    adopt_fold();
    if (!wait_readable(wait_milliseconds())) break;
    adopt_fold();
    bool overflowed = false;
    std::vector<FolderChange> changes = watcher_.read_changes(overflowed);
    // Waking without changes means a timeout or a wake-up: a rescan comes first when due,
    // otherwise a fold if the layered library has been quiet for fold_after.
    if (changes.empty() && !overflowed) {
      const auto now = Clock::now();
      if (periodic_ && now >= next_rescan_) {
        full_scan(/*first=*/false);
      } else if (!folding_ && live_.library()->layered() &&
                 now >= last_change_ + timing_.fold_after) {
        start_fold(live_.library());
      }
      continue;
    }
    // Gather until the folders are quiet, or the first change has waited long enough.
    const auto latest = Clock::now() + timing_.longest_wait;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(latest - Clock::now());
      const auto wait = std::min(left, timing_.quiet);
      if (wait.count() <= 0) break;
      pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {watcher_.fd(), POLLIN, 0}};
      // A timeout means the folders went quiet; a wake-up is drained and read like a change.
      if (::poll(fds, 2, static_cast<int>(wait.count())) <= 0 || stopping_) break;
      drain_wake();
      std::vector<FolderChange> more = watcher_.read_changes(overflowed);
      changes.insert(changes.end(), std::make_move_iterator(more.begin()),
                     std::make_move_iterator(more.end()));
    }
    if (stopping_) break;
    if (overflowed) {
      log_event("the kernel dropped folder changes: rescanning everything");
      // A full scan republishes everything, so last_change_ is not moved here.
      full_scan(/*first=*/false);
    } else {
      apply(changes);
      // Marks the change time that wait_milliseconds() counts fold_after from.
      last_change_ = Clock::now();
    }
  }
}

// Indexes `library` whole on a thread of its own; changes applied meanwhile
// are kept, to be applied again to the result.
void LibraryIndexer::start_fold(std::shared_ptr<const Library> library) {
  // Any earlier fold thread is joined first, since assigning to a joinable std::thread ends the
  // program; only changes made after this point are kept for replay.
  finish_fold();
  folding_ = true;
  since_fold_.clear();
  fold_thread_ = std::thread([this, library = std::move(library)]() mutable {
    std::this_thread::sleep_for(timing_.fold_delay);
    // The fold works on its own reference, which it drops early so the layered library can go once
    // readers are done.
    auto whole = std::make_shared<const Library>(library->folded());
    library.reset();
    {
      std::lock_guard lock(fold_mutex_);
      folded_ = std::move(whole);
    }
    // wake() makes the loop's poll return so that adopt_fold() takes the result.
    wake();
  });
}

// Serves the fold's result, once it is done, with the changes since applied.
void LibraryIndexer::adopt_fold() {
  // Taking folded_ under the lock leaves it empty, so each result is adopted once.
  std::shared_ptr<const Library> library;
  {
    std::lock_guard lock(fold_mutex_);
    library = std::move(folded_);
  }
  if (!library) return;
  if (fold_thread_.joinable()) fold_thread_.join();
  folding_ = false;
  // Changes are replayed in the order they were applied, each as a layer over the previous result.
  for (AppliedChange& change : since_fold_) {
    library = std::make_shared<const Library>(
        Library::changed(library, gone_with(change.scopes), std::move(change.added)));
  }
  since_fold_.clear();
  live_.publish(std::move(library));
  ++folds_;
  ::malloc_trim(0);  // the layered library, once its last reader is done
  log_event("changes folded into the whole index");
}

// Waits for a fold under way and forgets it (a full scan replaces what it makes).
void LibraryIndexer::finish_fold() {
  // Joining before clearing ensures no running fold can store a result after this.
  if (fold_thread_.joinable()) fold_thread_.join();
  std::lock_guard lock(fold_mutex_);
  folded_.reset();
  folding_ = false;
  since_fold_.clear();
}

// The filter keeps a reference to `scopes`, so the vector must live as long as the filter is used;
// Library::changed uses it only during the call.
Library::TrackFilter LibraryIndexer::gone_with(const std::vector<Scope>& scopes) {
  return [&scopes](const Folder& folder, const Track& track) {
    return std::any_of(scopes.begin(), scopes.end(), [&](const Scope& scope) {
      return scope.holds(folder.path, track.file_name);
    });
  };
}

void LibraryIndexer::full_scan(bool first) {
  const auto started = std::chrono::steady_clock::now();
  // The next rescan is timed from the start of this scan, so a long scan eats into the period.
  next_rescan_ = started + timing_.rescan_period;
  // A full scan replaces whatever a fold would make, so any fold under way is dropped.
  finish_fold();
  {
    auto status = std::make_shared<LibraryStatus>(*live_.status());
    status->scanning = true;
    live_.publish(std::shared_ptr<const LibraryStatus>(std::move(status)));
  }
  SongScanner scanner(roots_, store_.get());
  if (first) {
    scanner.set_progress([this](const ScanProgress& progress) {
      last_progress_ = progress;
      if (reports_.progress) reports_.progress(progress);
    });
  }
  scanner.set_stop_flag(&stopping_);
  scanner.set_folder_listener([this](const std::string& folder) { watch_folder(folder); });
  ScanOutput output;
  for (const std::string& root : roots_) scanner.scan_folder(root, /*recursive=*/true, output);
  scanner.flush();
  // When the scan stops early, nothing is published and no removal is written.
  if (output.stopped || stopping_)
    return;  // what was read is stored; the next start goes on from there
  std::vector<Scope> scopes;
  // The scopes cover every root, so every stored path this scan did not find is removed.
  for (const std::string& root : roots_) scopes.push_back({root, Scope::folder_tree});
  if (scanner.store_failed()) tell_store_failure();
  write_removals(scopes, output.records);

  std::vector<SkippedFile> skipped;
  for (const SongRecord& record : output.records) {
    if (record.skipped != SkipReason::none) skipped.push_back({record.path(), record.skipped});
  }
  auto status = std::make_shared<LibraryStatus>(*live_.status());
  status->folders = roots_;
  status->unreadable_folders = output.unreadable_folders;
  status->scanning = false;
  status->last_scan = std::chrono::system_clock::now();
  status->last_scan_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (store_) {
    // Same format that load_stored() parses: whole seconds since the epoch, then the duration with
    // three decimals.
    char text[64];
    std::snprintf(text, sizeof text, "%lld %.3f",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                             status->last_scan->time_since_epoch())
                                             .count()),
                  status->last_scan_seconds);
    store_->set_setting(kLastScanSetting, text);
  }
  live_.publish(std::shared_ptr<const LibraryStatus>(std::move(status)));
  publish(std::move(output.records), std::move(skipped));
  log_eventf("full scan done in %.1f s",
             std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

// Deletes from the store what it holds inside `scopes` that the scan did not find.
void LibraryIndexer::write_removals(const std::vector<Scope>& scopes,
                                    const std::vector<SongRecord>& found) {
  // Stored paths inside each scope that were not among the records found are deleted; a one_file
  // scope is checked with a lookup instead of a folder listing.
  if (!store_) return;
  std::unordered_set<std::string> seen;
  for (const SongRecord& record : found) seen.insert(record.path());
  std::vector<std::string> removed;
  for (const Scope& scope : scopes) {
    std::vector<std::string> stored;
    if (scope.kind == Scope::one_file) {
      if (store_->find(scope.path)) stored.push_back(scope.path);
    } else {
      stored = store_->paths_in(scope.path, scope.kind == Scope::folder_tree);
    }
    for (std::string& path : stored) {
      if (seen.count(path) == 0) removed.push_back(std::move(path));
    }
  }
  // Only deletions are written; the scanner stored the found songs itself.
  if (!store_->write({}, removed)) tell_store_failure();
}

void LibraryIndexer::tell_store_failure() {
  // The failure is told at most once, and not while stopping.
  if (store_failure_told_ || stopping_) return;
  store_failure_told_ = true;
  tell("the index could not be written (is the disk full?); serving from memory");
}

// Each change becomes a scope: a vanished or reappearing watched folder or a new subfolder is
// rescanned whole, a song file alone, and any other file rescans its folder without subfolders.
void LibraryIndexer::apply(const std::vector<FolderChange>& changes) {
  SongScanner scanner(roots_, store_.get());
  scanner.set_stop_flag(&stopping_);
  scanner.set_folder_listener([this](const std::string& folder) { watch_folder(folder); });
  std::vector<Scope> scopes;
  // Only an exact repeat of kind and path is skipped; overlapping scopes of different kinds can
  // scan one song twice.
  const auto add_scope = [&scopes](Scope scope) {
    for (const Scope& known : scopes) {
      if (known.kind == scope.kind && known.path == scope.path) return false;
    }
    scopes.push_back(std::move(scope));
    return true;
  };
  ScanOutput output;
  for (const FolderChange& change : changes) {
    if (change.name.empty()) {
      // The watched folder itself went away (or came back).
      if (add_scope({change.folder, Scope::folder_tree}))
        scanner.scan_folder(change.folder, true, output);
      continue;
    }
    const std::string path = change.folder + "/" + change.name;
    // Names beginning with a dot are ignored.
    if (change.name.front() == '.') continue;
    if (change.is_folder) {
      if (add_scope({path, Scope::folder_tree})) scanner.scan_folder(path, true, output);
    } else if (is_song_name(change.name)) {
      if (add_scope({path, Scope::one_file})) scanner.scan_file(change.folder, change.name, output);
    } else {
      // Lyrics, covers: what they belong to is the folder's songs.
      if (add_scope({change.folder, Scope::one_folder}))
        scanner.scan_folder(change.folder, false, output);
    }
  }
  scanner.flush();
  if (stopping_) return;
  if (scanner.store_failed()) tell_store_failure();
  write_removals(scopes, output.records);
  // Songs found twice (a file inside a folder also rescanned) count once: the later finding.
  std::unordered_set<std::string> seen;
  std::vector<SongRecord> found;
  // Walking backwards keeps the last record for each path; the reversed order does not matter
  // because the delta is sorted when it is finished.
  for (auto it = output.records.rbegin(); it != output.records.rend(); ++it) {
    if (seen.insert(it->path()).second) found.push_back(std::move(*it));
  }

  const auto in_scope = [&scopes](const std::string& folder, const std::string& file_name) {
    return std::any_of(scopes.begin(), scopes.end(),
                       [&](const Scope& scope) { return scope.holds(folder, file_name); });
  };
  std::vector<SkippedFile> skipped;
  // Old skip entries inside a rescanned scope are dropped and replaced by what this scan found;
  // those outside stay.
  for (const SkippedFile& file : live_.status()->skipped) {
    const std::size_t slash = file.path.rfind('/');
    if (!in_scope(file.path.substr(0, slash), file.path.substr(slash + 1))) skipped.push_back(file);
  }
  SearchKeyMaker key_maker;
  std::vector<Library::NewTrack> added;
  for (SongRecord& record : found) {
    if (record.skipped != SkipReason::none) {
      skipped.push_back({record.path(), record.skipped});
      continue;
    }
    // Keys are made here so the delta's finish() does not need to make them.
    make_search_key(record, key_maker);
    // The folder index given here is ignored; Library::changed assigns it from the Folder.
    added.push_back({track_from_record(record, 0),
                     Folder{record.folder, record.cover_file, record.relative_folder()},
                     std::move(record.search_key)});
  }
  std::sort(skipped.begin(), skipped.end(),
            [](const SkippedFile& a, const SkippedFile& b) { return a.path < b.path; });
  // A copy is kept before `added` is moved, so that the change can be applied again to the result
  // of the fold under way.
  if (folding_) since_fold_.push_back({scopes, added});
  auto library = std::make_shared<const Library>(
      Library::changed(live_.library(), gone_with(scopes), std::move(added)));
  // Example: 5000 changed songs in a 100000-song library exceed max(2048, 3125), so a fold starts
  // right after publishing.
  const bool fold_now =
      !folding_ && library->changed_tracks() >
                       std::max(kFoldAtChangedSongs, library->size() / kFoldAtChangedShare);
  publish_library(library, std::move(skipped));
  if (fold_now) start_fold(std::move(library));
  log_eventf("applied %zu folder changes", changes.size());
}

void LibraryIndexer::publish(std::vector<SongRecord> records, std::vector<SkippedFile> skipped) {
  // The records are freed before publishing, so malloc_trim can give their memory back.
  auto library = std::make_shared<Library>(library_from_records(records));
  records.clear();
  records.shrink_to_fit();
  publish_library(std::move(library), std::move(skipped));
}

void LibraryIndexer::publish_library(std::shared_ptr<const Library> library,
                                     std::vector<SkippedFile> skipped) {
  // The library is published before its status, so the skipped list describes a library already
  // being served.
  live_.publish(std::move(library));
  auto status = std::make_shared<LibraryStatus>(*live_.status());
  status->skipped = std::move(skipped);
  live_.publish(std::shared_ptr<const LibraryStatus>(std::move(status)));
  ++updates_;
  ::malloc_trim(0);  // the records, and the old library once its last reader is done
}

}  // namespace sonvela::catalog
