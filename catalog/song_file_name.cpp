/*
 * Reads singer and title from an untagged song's file stem. The stem is trimmed of spaces, tabs
 * and underscores, and a leading track number is removed. The rest is split at " - ", or at a lone
 * hyphen when it holds exactly one. When no split gives both parts, the whole cleaned name becomes
 * the title.
 */
#include "catalog/song_file_name.h"

#include <algorithm>
#include <cctype>

namespace sonvela::catalog {
namespace {

// Track numbers run to three digits; four are more likely a year in a title.
constexpr std::size_t kMaxTrackNumberDigits = 3;

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '_'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The name without a leading track number ("01. ", "01 - ", "1_", "01 "),
// when something is left after it.
std::string_view without_track_number(std::string_view name) {
  std::size_t digits = 0;
  while (digits < name.size() && is_digit(name[digits])) ++digits;
  // Names are left alone when they start without a digit, start with four or more digits ("2024
  // Song"), or are only digits ("123").
  if (digits == 0 || digits > kMaxTrackNumberDigits || digits == name.size()) return name;
  std::size_t at = digits;
  const auto skip_blanks = [&] {
    while (at < name.size() && (name[at] == ' ' || name[at] == '_')) ++at;
  };
  skip_blanks();
  if (at < name.size() && (name[at] == '.' || name[at] == '-' || name[at] == ')')) {
    ++at;
    skip_blanks();
  }
  // "01Title" or "1.5" is no track number.
  if (at == digits || (at < name.size() && is_digit(name[at]))) return name;
  const std::string_view rest = trim(name.substr(at));
  return rest.empty() ? name : rest;
}

}  // namespace

NameParts song_parts_from_file_name(std::string_view stem) {
  const std::string_view name = without_track_number(trim(stem));
  NameParts parts;
  std::size_t split = name.find(" - ");
  std::size_t separator_length = 3;
  // The single-hyphen rule leaves "Jay-Z-Song" whole, while "A-ha - Take On Me" splits at " - ".
  if (split == std::string_view::npos && std::count(name.begin(), name.end(), '-') == 1) {
    split = name.find('-');
    separator_length = 1;
  }
  if (split != std::string_view::npos) {
    const std::string_view singer = trim(name.substr(0, split));
    const std::string_view title = trim(name.substr(split + separator_length));
    // "- Title" or "Singer -" has an empty side, so the whole name becomes the title.
    if (!singer.empty() && !title.empty()) {
      parts.singer = singer;
      parts.title = title;
      return parts;
    }
  }
  // A stem of only blanks, such as "___", trims to nothing, so the untouched stem is the title and
  // it is never empty.
  parts.title = name.empty() ? std::string(stem) : std::string(name);
  return parts;
}

}  // namespace sonvela::catalog
