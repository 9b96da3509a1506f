#include "actions/download_folder.h"

#include <system_error>

namespace sonvela::actions {

bool ensure_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.empty()) return false;
  // create_directories asks for 0777; the kernel applies the umask.
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

FolderChoice DownloadFolders::propose() {
  std::error_code ec;
  if (!last_used_.empty() && std::filesystem::is_directory(last_used_, ec)) return {last_used_, {}};
  if (desktop_folder_.empty())
    return {home_, "No download folder is set, so the file goes to your home folder."};
  if (ensure_folder(desktop_folder_)) return {desktop_folder_, {}};
  return {home_, "The download folder " + desktop_folder_.string() +
                     " could not be created, so the file goes to your home folder."};
}

}  // namespace sonvela::actions
