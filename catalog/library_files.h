#pragma once
// Opening the library's files for serving. A song, a lyrics file or a cover
// is opened only when it is a regular file whose real place lies beneath one
// of the library's top folders: a symbolic link that leads out of them, a
// FIFO, a device or a directory put in a song's place is refused before it is
// opened for reading, so no request can hang on it or read outside.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

namespace sonvela::catalog {

// A file descriptor, closed when the object goes.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int get() const { return fd_; }
  // Hands the descriptor over; the object no longer closes it.
  int release();

 private:
  int fd_ = -1;
};

struct OpenedFile {
  FileHandle handle;    // open for reading, non-blocking
  struct stat info {};  // the file as it was opened
};

class LibraryFiles {
 public:
  // `folders`: the library's top folders, absolute.
  explicit LibraryFiles(std::vector<std::string> folders);

  // Opens `path` (absolute, as the index spells it) for reading, or nullopt
  // when it is missing, unreadable, not a regular file, or reached through a
  // link that leaves the top folder it is under.
  std::optional<OpenedFile> open(const std::string& path) const;

 private:
  std::vector<std::string> folders_;
};

}  // namespace sonvela::catalog
