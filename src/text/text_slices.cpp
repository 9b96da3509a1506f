#include "text/text_slices.h"

#include "text/text_rules.h"

namespace sonvela::text {

Text text_before(const Text& text, const Text& separator, int start, bool ignore_case) {
  const int p = find_text(text.view(), separator.view(), start, ignore_case);
  if (p < 1) return Text();
  return left_text(text.view(), p - 1);
}

Text text_between(const Text& text, const Text& left, const Text& right, int start,
                  bool ignore_case) {
  const Text l = replace_text(left.view(), kQuoteMarker, "\"");
  const Text r = replace_text(right.view(), kQuoteMarker, "\"");
  const int p = find_text(text.view(), l.view(), start, ignore_case);
  if (p < 1) return Text();
  const int b = p + static_cast<int>(l.size());
  const int q = find_text(text.view(), r.view(), b, ignore_case);
  if (q < 1) return Text();
  return Text(text.view().substr(static_cast<std::size_t>(b - 1), static_cast<std::size_t>(q - b)));
}

Text text_after_last(const Text& text, const Text& separator) {
  const int p = find_last_text(text.view(), separator.view());
  if (p < 1) return Text();
  return right_text(text.view(), static_cast<long long>(text.size()) -
                                     static_cast<long long>(separator.size()) - p + 1);
}

}  // namespace sonvela::text
