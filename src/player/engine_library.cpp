#include "player/engine_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/private_directory.h"
#include "resources/engine_library_image.h"

namespace sonvela::player {
namespace {

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Creates `path` exclusively and fills it; removes it again when the write
// fails. For file systems without hard links.
void write_exclusively(const std::string& path, std::span<const std::uint8_t> image) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = write_all(fd, image);
  if (::close(fd) != 0 || !written) ::unlink(path.c_str());
}

}  // namespace

namespace {

std::mutex problem_mutex;
std::string last_problem;

std::string directory_with_problem(const std::string& directory, std::string problem) {
  std::lock_guard lock(problem_mutex);
  last_problem = std::move(problem);
  return directory;
}

}  // namespace

std::string engine_library_directory() {
  const platform::PrivateDirectory temp = platform::find_private_temp_directory();
  if (temp.path.empty()) return directory_with_problem({}, temp.problem);
  const std::string directory =
      temp.path + "sonvela-engine-" + std::string(resources::engine_library_digest().substr(0, 16));
  if (!platform::make_private_directory(directory)) {
    return directory_with_problem({}, "The engine's directory " + directory + " " +
                                          platform::private_directory_fault(directory) + ".");
  }
  return directory_with_problem(directory + "/", {});
}

std::string engine_library_directory_problem() {
  std::lock_guard lock(problem_mutex);
  return last_problem;
}

void install_engine_library(const std::string& directory, std::span<const std::uint8_t> image) {
  if (directory.empty()) return;
  const std::string path = directory + kEngineLibraryName;
  if (exists(path)) return;

  std::string temp = directory + ".bass.dll.XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return;
  const bool written = write_all(fd, image) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (written && closed && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    write_exclusively(path, image);
  }
  ::unlink(temp.c_str());
}

void install_engine_library() {
  install_engine_library(engine_library_directory(), resources::engine_library_image());
}

}  // namespace sonvela::player
