#pragma once
// replace_pairs: up to five find/replacement pairs applied one after another,
// each in one left-to-right pass over the result of the pair before.

#include <optional>

#include "text/text.h"

namespace sonvela::text {

struct ReplacePairsOptions {
  std::optional<int> count;     // left out: every occurrence; 0 replaces none
  int start_position = 1;       // 1-based; 0 counts as 1
  bool case_sensitive = false;  // false: ASCII letters match in any case
};

Text replace_pairs(const Text& text, const ReplacePairsOptions& options, const Text& find_1,
                   const Text& replacement_1, const Text& find_2 = {},
                   const Text& replacement_2 = {}, const Text& find_3 = {},
                   const Text& replacement_3 = {}, const Text& find_4 = {},
                   const Text& replacement_4 = {}, const Text& find_5 = {},
                   const Text& replacement_5 = {});

// The common call: every option left out.
inline Text replace_pairs(const Text& text, const Text& find_1, const Text& replacement_1) {
  return replace_pairs(text, ReplacePairsOptions{}, find_1, replacement_1);
}

}  // namespace sonvela::text
