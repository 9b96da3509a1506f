#pragma once
// Whole-file reads for the small side files of a library (lyrics, covers).

#include <cstddef>
#include <optional>
#include <string>

namespace sonvela::catalog {

// The bytes of the regular file at `path`, or nullopt when it cannot be
// read, is no regular file (a FIFO is refused, not waited on) or is larger
// than `max_bytes`.
std::optional<std::string> read_small_file(const std::string& path, std::size_t max_bytes);

// The same for a file already open for reading (the descriptor stays the
// caller's): at most the size it has now, and nothing when that is over
// `max_bytes` or it is no regular file.
std::optional<std::string> read_small_file(int fd, std::size_t max_bytes);

}  // namespace sonvela::catalog
