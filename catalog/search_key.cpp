/*
 * Builds the one line of folded text a song is searched by, and keeps per-instance caches so
 * repeated values are folded only once. key_for is the entry point: it folds the title directly,
 * takes singer, album and folder names through the caches in folded and folder_part, and appends
 * pinyin readings. Singer and album readings come from the reading cache, but the title's reading
 * does not. All three maps only grow, one entry per distinct input.
 */
#include "catalog/search_key.h"

#include "catalog/legacy_text.h"
#include "catalog/search_folding.h"

#include <filesystem>

namespace sonvela::catalog {
namespace {

// Folded text with its control characters (which tags may hold) made spaces,
// so no field can end early.
std::string fold_field(std::string_view text) {
  std::string out = fold_for_search(text);
  // A byte-wise test is enough because UTF-8 multi-byte sequences use only bytes of 0x80 and
  // above, so no character is split, and no field can hold the 0x1F or 0x1E separators.
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = ' ';
  }
  return out;
}

std::string file_stem(std::string_view file_name) {
  // A dot at position 0 keeps the whole name, so ".hidden" stays ".hidden" while "a.b.mp3" becomes
  // "a.b".
  const std::size_t dot = file_name.rfind('.');
  const std::string_view stem =
      dot == std::string_view::npos || dot == 0 ? file_name : file_name.substr(0, dot);
  return utf8_from_legacy_bytes(stem, LegacyFallback::gbk);
}

// Empty readings are skipped, so there are no leading or doubled spaces, and syllables and
// initials always get their spaces at the same points. Example: title "晚风", singer without Han,
// album "夜" gives "wanfeng ye" and "wf y".
void append_reading(std::string& syllables, std::string& initials, const PinyinReading& reading) {
  if (reading.syllables.empty()) return;
  if (!syllables.empty()) {
    syllables += ' ';
    initials += ' ';
  }
  syllables += reading.syllables;
  initials += reading.initials;
}

}  // namespace

// Returning a reference is sound because unordered_map keeps element references valid across
// rehashing, and key_for holds the singer reference while folding the album.
const std::string& SearchKeyMaker::folded(std::string_view text) {
  auto it = folded_.find(std::string(text));
  if (it == folded_.end()) it = folded_.emplace(std::string(text), fold_field(text)).first;
  return it->second;
}

const std::string& SearchKeyMaker::folder_part(const std::string& relative_folder) {
  auto it = folder_parts_.find(relative_folder);
  if (it != folder_parts_.end()) return it->second;
  std::string part;
  std::string_view rest = relative_folder;
  // Empty names from leading, trailing or doubled slashes are dropped, so "a//b/" becomes US a US
  // b, and "" gives an empty part.
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    if (!name.empty()) {
      part += kKeyFieldEnd;
      part += fold_field(utf8_from_legacy_bytes(name, LegacyFallback::gbk));
    }
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return folder_parts_.emplace(relative_folder, std::move(part)).first->second;
}

const PinyinReading& SearchKeyMaker::reading(const std::string& folded_text) {
  auto it = readings_.find(folded_text);
  if (it == readings_.end()) it = readings_.emplace(folded_text, pinyin_reading(folded_text)).first;
  return it->second;
}

std::string SearchKeyMaker::key_for(const Track& track, const Folder& folder) {
  const std::string title = fold_field(track.title);
  const std::string& singer = folded(track.singer);
  const std::string& album = folded(track.album);
  std::string key;
  key.reserve(title.size() * 3 + singer.size() + album.size() + 16);
  key += title;
  key += kKeyFieldEnd;
  key += singer;
  key += kKeyTitleSingerEnd;
  key += album;
  key += kKeyFieldEnd;
  // Most untagged songs took their title from the file name; it is not kept twice.
  const std::string stem = fold_field(file_stem(track.file_name));
  // When the stem equals the title, the stem field is left empty but keeps its surrounding
  // separators, so later fields stay in place.
  if (stem != title) key += stem;
  key += folder_part(folder.relative);

  std::string syllables;
  std::string initials;
  append_reading(syllables, initials, pinyin_reading(title));
  append_reading(syllables, initials, reading(singer));
  append_reading(syllables, initials, reading(album));
  // The two pinyin fields are added only when some field held a Han character.
  if (!syllables.empty()) {
    key += kKeyFieldEnd;
    key += syllables;
    key += kKeyFieldEnd;
    key += initials;
  }
  return key;
}

}  // namespace sonvela::catalog
