#pragma once
// The one line of folded text a song is found by: its title, singer, album,
// file name (without extension), folder names under the library's root and
// the pinyin reading of its Chinese title, singer and album.
//
//   title US singer RS album US stem US folder US folder ... US pinyin US initials
//
// (US = U+001F, RS = U+001E.) Search words hold no control character, so a
// match never spans two fields; the title ends at the first US, the part
// that ranks "title or singer" matches ends at the RS.

#include "catalog/library.h"
#include "catalog/search_folding.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace sonvela::catalog {

inline constexpr char kKeyFieldEnd = '\x1F';
inline constexpr char kKeyTitleSingerEnd = '\x1E';

// The folded title at the start of a key.
inline std::string_view key_title(std::string_view key) {
  return key.substr(0, key.find(kKeyFieldEnd));
}
// Title and singer at the start of a key.
inline std::string_view key_title_and_singer(std::string_view key) {
  return key.substr(0, key.find(kKeyTitleSingerEnd));
}

// Makes keys, remembering the folded forms of singers, albums and folders,
// which repeat from song to song.
class SearchKeyMaker {
 public:
  std::string key_for(const Track& track, const Folder& folder);

 private:
  const std::string& folded(std::string_view text);
  const std::string& folder_part(const std::string& relative_folder);
  const PinyinReading& reading(const std::string& folded_text);

  std::unordered_map<std::string, std::string> folded_;
  std::unordered_map<std::string, std::string> folder_parts_;
  std::unordered_map<std::string, PinyinReading> readings_;
};

}  // namespace sonvela::catalog
