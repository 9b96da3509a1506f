#pragma once
// The user's music folder as the desktop names it: XDG_MUSIC_DIR from
// user-dirs.dirs (in $XDG_CONFIG_HOME, else ~/.config), else ~/Music.

#include <string>
#include <string_view>

namespace sonvela::catalog {

std::string user_music_folder();

// The value of XDG_MUSIC_DIR in the text of a user-dirs.dirs file, with
// $HOME expanded; "" when the text sets none.
std::string music_folder_from_user_dirs(std::string_view text, std::string_view home);

}  // namespace sonvela::catalog
