#pragma once
// Changes in the library's folders, through inotify: one watch per folder
// (the kernel has no recursive watch), for songs, lyrics and covers written,
// moved or deleted and for folders made or removed. A file counts once its
// writer closes it, so a song being copied is read when it is complete.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace sonvela::catalog {

struct FolderChange {
  std::string folder;  // the watched folder it happened in
  std::string name;    // the entry in it; empty for the folder itself
  bool is_folder = false;
};

class FolderWatcher {
 public:
  // `watch_limit` caps the folders watched below the kernel's own limit
  // (0: no cap of our own), so that reaching the limit can be tried.
  explicit FolderWatcher(std::size_t watch_limit = 0);
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  bool usable() const { return fd_ >= 0; }
  // False when the kernel refuses another watch (its limit is reached) or
  // the folder is gone; the first is remembered in limit_reached().
  bool watch(const std::string& folder);
  bool limit_reached() const { return limit_reached_; }

  // The descriptor to wait on (readable when changes are waiting).
  int fd() const { return fd_; }
  // Reads what is waiting without blocking. `overflowed` is set when the
  // kernel dropped events, so only a full rescan can be trusted.
  std::vector<FolderChange> read_changes(bool& overflowed);

 private:
  int fd_ = -1;
  std::size_t watch_limit_ = 0;
  bool limit_reached_ = false;
  std::unordered_map<int, std::string> folders_;  // by watch descriptor
  std::unordered_map<std::string, int> watches_;  // by folder
};

}  // namespace sonvela::catalog
