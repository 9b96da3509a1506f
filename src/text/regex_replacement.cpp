#include "text/regex_replacement.h"

namespace sonvela::text {

namespace {

void append_group(std::u16string& out, std::u16string_view subject, const RegexMatches& matches,
                  std::size_t match, std::size_t group) {
  const std::size_t start = matches.start(match, group);
  const std::size_t end = matches.end(match, group);
  if (start == RegexMatches::kUnset || end <= start) return;
  out.append(subject.substr(start, end - start));
}

void append_expansion(std::u16string& out, std::u16string_view subject, const RegexMatches& matches,
                      std::size_t match, std::u16string_view replacement) {
  const std::size_t n = replacement.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = replacement[i];
    if (c != u'$' || i + 1 == n) {
      out.push_back(c);
      continue;
    }
    const char16_t next = replacement[i + 1];
    if (next == u'$') {
      out.push_back(u'$');
      ++i;
    } else if (next == u'&') {
      append_group(out, subject, matches, match, 0);
      ++i;
    } else if (next >= u'1' && next <= u'9' &&
               static_cast<std::size_t>(next - u'0') <= matches.group_count()) {
      append_group(out, subject, matches, match, static_cast<std::size_t>(next - u'0'));
      ++i;
    } else {
      out.push_back(u'$');
    }
  }
}

}  // namespace

std::u16string replace_matches(std::u16string_view subject, const RegexMatches& matches,
                               std::u16string_view replacement) {
  std::u16string out;
  out.reserve(subject.size());
  std::size_t copied = 0;
  for (std::size_t m = 0; m < matches.size(); ++m) {
    const std::size_t start = matches.start(m, 0);
    const std::size_t end = matches.end(m, 0);
    if (start < copied) continue;  // never overlaps; kept safe all the same
    out.append(subject.substr(copied, start - copied));
    append_expansion(out, subject, matches, m, replacement);
    copied = end > start ? end : start;
  }
  out.append(subject.substr(copied < subject.size() ? copied : subject.size()));
  return out;
}

}  // namespace sonvela::text
