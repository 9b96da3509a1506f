// replace_pairs, text_between and the other text rules on arbitrary input.
// The input is split at the first two 0xFF bytes into text, find and replacement.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/replace_pairs.h"
#include "text/text_rules.h"
#include "text/text_slices.h"

using namespace sonvela;

namespace {

// The replacement rule written plainly: walk the characters and replace
// where the find text starts, going on after it.
std::string plain_replace(std::string_view s, std::string_view find, std::string_view replacement) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.substr(i, find.size()) == find) {
      out += replacement;
      i += find.size();
      continue;
    }
    const std::size_t length = text::char_length(s, i);
    out += s.substr(i, length);
    i += length;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  auto cut = [&all]() {
    const auto p = all.find('\xFF');
    std::string_view head = all.substr(0, p);
    all = p == std::string_view::npos ? std::string_view() : all.substr(p + 1);
    return head;
  };
  const Text find(cut()), replacement(cut()), text(all);
  const int start = size ? data[0] % 8 : 1;
  const Text once = text::replace_pairs(text, {1, start, false}, find, replacement);
  const Text all_of = text::replace_pairs(text, find, replacement);
  if (find.empty() && !(all_of == text)) std::abort();
  if (!find.empty()) {
    const std::string plain = plain_replace(text.view(), find.view(), replacement.view());
    if (text::replace_text(text.view(), find.view(), replacement.view()).view() != plain)
      std::abort();
    // A replacement of the find text's own length takes the in-place road.
    const std::string same_length = std::string(find.view().substr(1)) + "x";
    if (text::replace_text(text.view(), find.view(), same_length).view() !=
        plain_replace(text.view(), find.view(), same_length))
      std::abort();
  }
  (void)once;
  (void)text::text_between(text, find, replacement, start, true);
  (void)text::text_before(text, find, start);
  (void)text::text_after_last(text, find);
  (void)text::trim_text(text.view());
  (void)text::split_text(text.view(), find.view());
  return 0;
}
