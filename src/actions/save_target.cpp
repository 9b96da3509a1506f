#include "actions/save_target.h"

#include <string>

namespace sonvela::actions {

std::optional<SaveTarget> choose_save_target(
    const std::filesystem::path& start,
    const std::function<std::optional<std::filesystem::path>(const std::filesystem::path& start)>&
        save_box,
    const std::function<bool(const std::filesystem::path& existing)>& ask_replace) {
  std::filesystem::path at = start;
  for (;;) {
    const std::optional<std::filesystem::path> chosen = save_box(at);
    if (!chosen) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::exists(*chosen, ec)) return SaveTarget{*chosen, false};
    if (ask_replace(*chosen)) return SaveTarget{*chosen, true};
    at = *chosen;
  }
}

std::string replace_question(const std::filesystem::path& existing) {
  return existing.filename().string() + " already exists.\nDo you want to replace it?";
}

}  // namespace sonvela::actions
