#include "catalog/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonvela::catalog {

std::optional<std::string> read_small_file(const std::string& path, std::size_t max_bytes) {
  // Non-blocking, so a FIFO in the file's place is opened at once and then
  // refused as no regular file instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto result = read_small_file(fd, max_bytes);
  ::close(fd);
  return result;
}

std::optional<std::string> read_small_file(int fd, std::size_t max_bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::size_t>(info.st_size) > max_bytes) {
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);  // a file that shrank meanwhile gives what is there
  return bytes;
}

}  // namespace sonvela::catalog
