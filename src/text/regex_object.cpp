#include "text/regex_object.h"

#include <climits>

#include "text/ascii_fast_conversion.h"
#include "text/regex_replacement.h"
#include "text/text_rules.h"
#include "text/text_slices.h"

namespace sonvela::text {

namespace {

int clamp_to_int(std::size_t n) {
  return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

}  // namespace

bool RegexObject::create(const Text& pattern, const Text& text, bool case_sensitive, bool multiline,
                         bool global, bool quote_marker) {
  const Text pattern_set =
      quote_marker ? replace_text(pattern.view(), kQuoteMarker, "\"") : pattern;
  pattern_ = fast_ansi_to_wide(pattern_set.view());
  has_pattern_ = true;
  subject_ = fast_ansi_to_wide(text.view());
  const RegexSettings settings{!case_sensitive, multiline, global, engine_};
  const RegexOutcome outcome = find_regex_matches(pattern_, subject_, settings, matches_);
  has_matches_ = outcome != RegexOutcome::invalid_pattern;
  completed_ = outcome == RegexOutcome::completed;
  return completed_;
}

Text RegexObject::pattern_text() const {
  return has_pattern_ ? fast_wide_to_ansi(pattern_) : Text();
}

Text RegexObject::replace(const Text& replacement) const {
  if (!completed_) return Text();
  return fast_wide_to_ansi(
      replace_matches(subject_, matches_, fast_ansi_to_wide(replacement.view())));
}

int RegexObject::match_count() const { return has_matches_ ? clamp_to_int(matches_.size()) : 0; }

Text RegexObject::match_text(int match_index, int* position) const {
  return span_text(match_index, 0, position);
}

Text RegexObject::sub_match_text(int match_index, int sub_index, int* position) const {
  if (sub_index < 1) {
    if (position) *position = -1;
    return Text();
  }
  return span_text(match_index, sub_index, position);
}

int RegexObject::sub_match_count() const {
  return match_count() > 0 ? clamp_to_int(matches_.group_count()) : 0;
}

Text RegexObject::span_text(int match_index, int group, int* position) const {
  if (position) *position = -1;
  if (match_index < 1 || match_index > match_count() || group < 0 ||
      static_cast<std::size_t>(group) > matches_.group_count())
    return Text();
  const auto m = static_cast<std::size_t>(match_index - 1);
  const auto g = static_cast<std::size_t>(group);
  const std::size_t start = matches_.start(m, g);
  const std::size_t end = matches_.end(m, g);
  if (start == RegexMatches::kUnset) return Text();
  const std::u16string_view subject(subject_);
  // The byte offset is the length of everything before the match once
  // converted back: exact, where a search for the match text from its unit
  // offset could land on an earlier occurrence of the same text.
  if (position) *position = clamp_to_int(fast_wide_to_ansi(subject.substr(0, start)).size());
  if (end <= start) return Text();
  return fast_wide_to_ansi(subject.substr(start, end - start));
}

}  // namespace sonvela::text
