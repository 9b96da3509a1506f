#pragma once
// Reading music folders into song records: a walk that lists each folder,
// takes a file's tags from the store when its size and modification time are
// what the store remembers, and reads them (TagLib) only otherwise, a block
// of songs at a time on as many threads as there are cores (up to four). Files
// that change or vanish while it works, unreadable files and folders,
// symbolic links and huge folders cannot stop it: links to folders are not
// followed (every folder of the library is reached under its own name), and
// links to files are followed only when the file lies inside a library folder.

#include "catalog/audio_tags.h"
#include "catalog/library.h"
#include "catalog/search_key.h"
#include "catalog/song_record.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::catalog {

class TrackStore;

struct ScanProgress {
  std::size_t songs = 0;    // indexed so far
  std::size_t skipped = 0;  // song files that could not be read
  std::size_t done = 0;     // song files looked at
  std::size_t total = 0;    // song files found by the walk (0 while it walks)
};

// Called after every song file, indexed or skipped.
using ScanProgressCallback = std::function<void(const ScanProgress&)>;

// What one scan found.
struct ScanOutput {
  std::vector<SongRecord> records;   // songs and skipped files, in walk order
  std::vector<std::string> folders;  // every folder walked (for watching)
  std::vector<std::string> unreadable_folders;
  bool stopped = false;  // the stop flag ended it early
};

class SongScanner {
 public:
  // `roots` absolute, as given to the catalog; `store` (may be null) lends
  // the tags of unchanged files and receives the records that changed, in
  // batches of one transaction each.
  SongScanner(std::vector<std::string> roots, TrackStore* store);

  void set_progress(ScanProgressCallback progress) { progress_ = std::move(progress); }
  void set_stop_flag(const std::atomic<bool>* stop) { stop_ = stop; }
  // Told of every folder as the walk enters it, before its songs are read.
  void set_folder_listener(std::function<void(const std::string&)> listener) {
    folder_listener_ = std::move(listener);
  }

  // The songs in `folder` (inside one of the roots), and in its sub-folders
  // when `recursive`.
  void scan_folder(const std::string& folder, bool recursive, ScanOutput& output);
  // One file; nothing when it is gone or no song.
  void scan_file(const std::string& folder, const std::string& name, ScanOutput& output);

  // Writes the records still waiting; false when the disk refused any batch.
  bool flush();
  bool store_failed() const { return store_failed_; }

  // The root that holds `path`, or "".
  std::string root_of(const std::string& path) const;
  const std::vector<std::string>& roots() const { return roots_; }

 private:
  struct Listing;
  void walk(const std::string& folder, bool recursive, std::vector<Listing>& listings,
            ScanOutput& output);
  struct PendingSong {
    SongRecord record;
    std::optional<SongRecord> stored;
    bool unchanged = false;  // size and time as stored: the stored tags hold
    AudioTags tags;          // read when not unchanged
  };
  void scan_listing(const Listing& listing, ScanOutput& output);
  void add_song(const Listing& listing, const std::string& name, ScanOutput& output);
  std::optional<PendingSong> look_up(const Listing& listing, const std::string& name);
  void read_tags(std::vector<PendingSong>& block);
  void record_song(const Listing& listing, PendingSong& song, ScanOutput& output);
  bool stopping() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }
  void report();

  std::vector<std::string> roots_;
  TrackStore* store_;
  ScanProgressCallback progress_;
  std::function<void(const std::string&)> folder_listener_;
  SearchKeyMaker key_maker_;
  const std::atomic<bool>* stop_ = nullptr;
  ScanProgress progress_state_;
  std::vector<SongRecord> pending_writes_;
  bool store_failed_ = false;
};

// The whole index of one folder, without a store (tests and benchmarks).
struct ScanResult {
  bool folder_found = false;  // the root exists and is a readable folder
  Library library;            // finished, in path order
  std::size_t skipped = 0;
  std::vector<SkippedFile> skipped_files;
};

ScanResult scan_library(const std::string& root, const ScanProgressCallback& progress = {});

// `folder` made absolute and without a trailing slash, symbolic links
// resolved; "" when it is no readable folder.
std::string library_root(const std::string& folder);

}  // namespace sonvela::catalog
