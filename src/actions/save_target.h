#pragma once
// Choosing where a download goes in the save box: a name that already
// exists is replaced only when the person says so, asked once; "No" keeps
// the old file and opens the save box again.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace sonvela::actions {

struct SaveTarget {
  std::filesystem::path path;
  bool replace_existing = false;  // the person agreed to replace the file there
};

// Shows the save box (starting at `start`; nullopt when the person cancels
// it) and, for an existing file, asks whether to replace it. Returns the
// target, or nullopt when the save box was cancelled.
std::optional<SaveTarget> choose_save_target(
    const std::filesystem::path& start,
    const std::function<std::optional<std::filesystem::path>(const std::filesystem::path& start)>&
        save_box,
    const std::function<bool(const std::filesystem::path& existing)>& ask_replace);

// The replace question, in the words of the desktop's save boxes.
std::string replace_question(const std::filesystem::path& existing);

}  // namespace sonvela::actions
