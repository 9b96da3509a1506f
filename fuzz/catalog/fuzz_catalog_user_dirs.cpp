// Arbitrary user-dirs.dirs text: the music folder read from it is empty or
// an absolute path.

#include "catalog/music_folder.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string folder = sonvela::catalog::music_folder_from_user_dirs(text, "/home/user");
  if (!folder.empty() && folder.front() != '/') std::abort();
  return 0;
}
