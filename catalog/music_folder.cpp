#include "catalog/music_folder.h"

#include "catalog/small_file.h"

#include <cstdlib>

namespace sonvela::catalog {
namespace {

constexpr std::size_t kMaxUserDirsBytes = 64 * 1024;

}  // namespace

std::string music_folder_from_user_dirs(std::string_view text, std::string_view home) {
  constexpr std::string_view kKey = "XDG_MUSIC_DIR=";
  std::string found;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    // The value is quoted; $HOME is the only variable the format allows.
    if (line.size() < 2 || line.front() != '"') continue;
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) continue;
    std::string_view value = line.substr(1, close - 1);
    if (value.starts_with("$HOME")) {
      found = std::string(home) + std::string(value.substr(5));
    } else if (value.starts_with("/")) {
      found = std::string(value);
    }
  }
  return found;
}

std::string user_music_folder() {
  const char* home_variable = std::getenv("HOME");
  const std::string home = home_variable != nullptr ? home_variable : "";
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else {
    config = home + "/.config";
  }
  if (const auto text = read_small_file(config + "/user-dirs.dirs", kMaxUserDirsBytes)) {
    const std::string folder = music_folder_from_user_dirs(*text, home);
    if (!folder.empty()) return folder;
  }
  return home + "/Music";
}

}  // namespace sonvela::catalog
