// File names of untagged songs, folded and split into search keys: the title
// is never empty for a non-empty name, every part comes from the name, and
// folding any bytes gives well-formed text whose words hold no separator.

#include "catalog/search_folding.h"
#include "catalog/song_file_name.h"
#include "catalog/utf8_check.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const auto parts = sonvela::catalog::song_parts_from_file_name(name);
  if (!name.empty() && parts.title.empty()) std::abort();
  if (name.find(parts.title) == std::string_view::npos) std::abort();
  if (!parts.singer.empty() && name.find(parts.singer) == std::string_view::npos) std::abort();
  const std::string folded =
      sonvela::catalog::fold_for_search(sonvela::catalog::to_valid_utf8(name));
  if (!sonvela::catalog::is_valid_utf8(folded)) std::abort();
  for (const std::string& word : sonvela::catalog::search_words(folded)) {
    if (word.empty() || word.find(' ') != std::string::npos ||
        word.find('\x1F') != std::string::npos)
      std::abort();
  }
  (void)sonvela::catalog::pinyin_reading(folded);
  return 0;
}
