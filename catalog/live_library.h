#pragma once
// The library being served, swapped whole when the folders change: a reader
// takes the current snapshot and keeps it for the rest of its request, so a
// change never shows half-made, and an old snapshot lives until its last
// reader is done.

#include "catalog/library.h"
#include "catalog/song_record.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::catalog {

// What the home page tells about the index besides its songs.
struct LibraryStatus {
  std::vector<std::string> folders;  // the library folders
  std::vector<SkippedFile> skipped;  // files left out, with the reason
  std::vector<std::string> unreadable_folders;
  std::optional<std::chrono::system_clock::time_point> last_scan;  // when the last full scan ended
  double last_scan_seconds = 0;
  bool scanning = false;  // a full scan is under way
  std::string notice;     // e.g. the fall-back to periodic scans
};

class LiveLibrary {
 public:
  LiveLibrary();
  explicit LiveLibrary(std::shared_ptr<const Library> library, LibraryStatus status = {});

  std::shared_ptr<const Library> library() const;
  std::shared_ptr<const LibraryStatus> status() const;

  void publish(std::shared_ptr<const Library> library);
  void publish(std::shared_ptr<const LibraryStatus> status);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Library> library_;
  std::shared_ptr<const LibraryStatus> status_;
};

}  // namespace sonvela::catalog
