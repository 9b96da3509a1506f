#include "text/replace_pairs.h"

#include "text/text_rules.h"

namespace sonvela::text {

Text replace_pairs(const Text& text, const ReplacePairsOptions& options, const Text& find_1,
                   const Text& replacement_1, const Text& find_2, const Text& replacement_2,
                   const Text& find_3, const Text& replacement_3, const Text& find_4,
                   const Text& replacement_4, const Text& find_5, const Text& replacement_5) {
  const int start = options.start_position < 1 ? 1 : options.start_position;
  const int count = options.count ? (*options.count < 0 ? 0 : *options.count) : -1;
  const Text* pairs[5][2] = {{&find_1, &replacement_1},
                             {&find_2, &replacement_2},
                             {&find_3, &replacement_3},
                             {&find_4, &replacement_4},
                             {&find_5, &replacement_5}};
  Text result = text;
  for (auto& pair : pairs) {
    if (pair[0]->empty()) continue;
    result = replace_text(result.view(), pair[0]->view(), pair[1]->view(), count, start,
                          !options.case_sensitive);
  }
  return result;
}

}  // namespace sonvela::text
