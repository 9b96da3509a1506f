#pragma once
// What an untagged song's file name says about it: "Singer - Title",
// "Singer-Title", "01. Singer - Title", "01 Title" and the like.

#include <string>
#include <string_view>

namespace sonvela::catalog {

struct NameParts {
  std::string singer;  // empty when the name gives none
  std::string title;   // never empty for a non-empty name
};

// `stem` is the file name without its extension, as UTF-8.
NameParts song_parts_from_file_name(std::string_view stem);

}  // namespace sonvela::catalog
