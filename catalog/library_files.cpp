#include "catalog/library_files.h"

#include "catalog/catalog_log.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace sonvela::catalog {
namespace {

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The part of `path` below `folder`, or nullopt when it is not below it.
std::optional<std::string_view> path_below(std::string_view path, std::string_view folder) {
  if (folder == "/")
    return path.size() > 1 && path.front() == '/' ? std::optional(path.substr(1)) : std::nullopt;
  if (path.size() <= folder.size() + 1 || !path.starts_with(folder) || path[folder.size()] != '/') {
    return std::nullopt;
  }
  return path.substr(folder.size() + 1);
}

// Resolves `relative` inside `folder_fd` without leaving it (no "..", no
// absolute link, no link pointing out) and opens it as a bare path, which
// touches no device and waits on no FIFO.
int open_path_beneath(int folder_fd, const std::string& relative) {
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, folder_fd, relative.c_str(), &how, sizeof how));
}

// Opens the file a bare path descriptor names for reading. The descriptor's
// link in /proc names that very file, so nothing can be swapped in between.
int reopen_for_reading(int path_fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(path_fd);
  return ::open(link.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int FileHandle::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

LibraryFiles::LibraryFiles(std::vector<std::string> folders) {
  for (std::string& folder : folders)
    folders_.push_back(without_trailing_slashes(std::move(folder)));
}

std::optional<OpenedFile> LibraryFiles::open(const std::string& path) const {
  for (const std::string& folder : folders_) {
    const auto relative = path_below(path, folder);
    if (!relative) continue;
    const FileHandle folder_fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder_fd.get() < 0) {
      log_eventf("library folder unreadable: %s", std::strerror(errno));
      return std::nullopt;
    }
    const FileHandle bare(open_path_beneath(folder_fd.get(), std::string(*relative)));
    if (bare.get() < 0) {
      if (errno == EXDEV || errno == ELOOP) {
        log_event("refused a file reached through a link out of the library");
      } else {
        log_eventf("cannot open a library file: %s", std::strerror(errno));
      }
      return std::nullopt;
    }
    OpenedFile opened;
    if (::fstat(bare.get(), &opened.info) != 0) return std::nullopt;
    if (!S_ISREG(opened.info.st_mode)) {
      log_event("refused a library entry that is not a regular file");
      return std::nullopt;
    }
    opened.handle = FileHandle(reopen_for_reading(bare.get()));
    if (opened.handle.get() < 0) return std::nullopt;
    return opened;
  }
  log_event("refused a path outside the library's folders");
  return std::nullopt;
}

}  // namespace sonvela::catalog
