#pragma once
// Where the download dialog proposes to save: the folder used last in this
// run, else the desktop's download folder (created with its parents when it
// does not exist yet), else the home folder, with a note saying why.

#include <filesystem>
#include <string>

namespace sonvela::actions {

struct FolderChoice {
  std::filesystem::path folder;
  // Empty, or one sentence telling the person why the download folder is
  // not the one proposed.
  std::string note;
};

// Creates `folder` and its missing parents with the mode new folders get
// under the umask; true when it exists as a folder afterwards.
bool ensure_folder(const std::filesystem::path& folder);

class DownloadFolders {
 public:
  // `desktop_folder` is the desktop's download folder (XDG user dirs), which
  // may not exist yet; `home` the fallback.
  DownloadFolders(std::filesystem::path desktop_folder, std::filesystem::path home)
      : desktop_folder_(std::move(desktop_folder)), home_(std::move(home)) {}

  FolderChoice propose();
  // The folder a download was saved to, proposed next time in this run.
  void remember(const std::filesystem::path& folder) { last_used_ = folder; }

 private:
  std::filesystem::path desktop_folder_;
  std::filesystem::path home_;
  std::filesystem::path last_used_;
};

}  // namespace sonvela::actions
