#include "catalog/folder_watcher.h"

#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace sonvela::catalog {
namespace {

constexpr std::uint32_t kWatchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                         IN_CREATE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                         IN_ONLYDIR;
constexpr std::size_t kReadBufferBytes = 64 * 1024;

}  // namespace

FolderWatcher::FolderWatcher(std::size_t watch_limit)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), watch_limit_(watch_limit) {}

FolderWatcher::~FolderWatcher() {
  if (fd_ >= 0) ::close(fd_);
}

bool FolderWatcher::watch(const std::string& folder) {
  if (fd_ < 0) return false;
  if (watches_.count(folder) != 0) return true;
  if (watch_limit_ != 0 && watches_.size() >= watch_limit_) {
    limit_reached_ = true;  // as the kernel would say with ENOSPC
    return false;
  }
  const int wd = ::inotify_add_watch(fd_, folder.c_str(), kWatchedEvents);
  if (wd < 0) {
    if (errno == ENOSPC) limit_reached_ = true;
    return false;
  }
  // A folder moved away and back may come back under an old descriptor.
  if (auto old = folders_.find(wd); old != folders_.end()) watches_.erase(old->second);
  folders_[wd] = folder;
  watches_[folder] = wd;
  return true;
}

std::vector<FolderChange> FolderWatcher::read_changes(bool& overflowed) {
  std::vector<FolderChange> changes;
  if (fd_ < 0) return changes;
  alignas(inotify_event) char buffer[kReadBufferBytes];
  for (;;) {
    const ssize_t length = ::read(fd_, buffer, sizeof buffer);
    if (length <= 0) break;
    for (ssize_t at = 0; at < length;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        overflowed = true;
        continue;
      }
      const auto folder = folders_.find(event.wd);
      if (folder == folders_.end()) continue;
      if (event.mask & IN_IGNORED) {
        // The folder is gone (or unmounted); its parent reports the loss.
        watches_.erase(folder->second);
        folders_.erase(folder);
        continue;
      }
      // A file created is reported when its writer closes it.
      if ((event.mask & IN_CREATE) && !(event.mask & IN_ISDIR)) continue;
      FolderChange change;
      change.folder = folder->second;
      if (event.len > 0) change.name = std::string(name, strnlen(name, event.len));
      change.is_folder = (event.mask & IN_ISDIR) != 0 || change.name.empty();
      changes.push_back(std::move(change));
    }
  }
  return changes;
}

}  // namespace sonvela::catalog
