#include "text/text_rules.h"

#include <cstring>

namespace sonvela::text {

namespace {

inline unsigned char fold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Case-insensitive comparison that walks the pattern by characters, so the
// trail byte of a GBK pair is always compared exactly.
bool equal_ignoring_ascii_case(const unsigned char* s, std::string_view pattern) {
  const auto* p = reinterpret_cast<const unsigned char*>(pattern.data());
  const std::size_t n = pattern.size();
  std::size_t i = 0;
  while (i < n) {
    if (p[i] >= 0x80) {
      if (s[i] != p[i]) return false;
      if (i + 1 < n && s[i + 1] != p[i + 1]) return false;
      i += 2;
    } else {
      if (fold(s[i]) != fold(p[i])) return false;
      ++i;
    }
  }
  return true;
}

// The first occurrence of `find` (not empty) at or after the character
// start i that itself starts on a character; npos when there is none. The
// byte search runs ahead and the walk over character starts follows it only
// up to each hit: a hit on the trail byte of a pair is passed over.
std::size_t find_at_character(std::string_view s, std::size_t i, std::string_view find) {
  const std::size_t n = s.size();
  const std::size_t m = find.size();
  if (m > n) return std::string_view::npos;
  const char* data = s.data();
  std::size_t from = i;
  // `from` is where the byte search goes on; occurrences start at most at n - m.
  while (from <= n - m) {
    // The first byte by memchr, the rest compared in line: the finds of this
    // system are a few bytes long, too short to be worth a call to memcmp.
    const auto* at = static_cast<const char*>(std::memchr(data + from, find[0], n - m + 1 - from));
    if (at == nullptr) break;
    const std::size_t hit = static_cast<std::size_t>(at - data);
    std::size_t k = 1;
    while (k < m && data[hit + k] == find[k]) ++k;
    from = hit + 1;
    if (k < m) continue;
    while (i < hit) i += char_length(s, i);
    if (i == hit) return hit;
    from = i;
  }
  return std::string_view::npos;
}

bool is_ideographic_space(std::string_view s, std::size_t i) {
  return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xA1 &&
         static_cast<unsigned char>(s[i + 1]) == 0xA1;
}

}  // namespace

bool matches_at(std::string_view s, std::size_t i, std::string_view pattern, bool ignore_case) {
  if (i > s.size() || s.size() - i < pattern.size()) return false;
  const auto* at = reinterpret_cast<const unsigned char*>(s.data()) + i;
  if (!ignore_case) return std::memcmp(at, pattern.data(), pattern.size()) == 0;
  return equal_ignoring_ascii_case(at, pattern);
}

int find_text(std::string_view s, std::string_view pattern, int start, bool ignore_case) {
  if (start < 1) start = 1;
  const std::size_t n = s.size();
  const std::size_t m = pattern.size();
  if (m > n) return -1;
  const std::size_t last = n - m;  // last index where a match fits
  if (m == 0) {
    if (n == 0) return -1;
    // The empty text is found where the search begins, on a character start.
    std::size_t i = 0;
    while (i < n && i + 1 < static_cast<std::size_t>(start)) i += char_length(s, i);
    return i < n ? static_cast<int>(i + 1) : -1;
  }
  std::size_t i = 0;
  // Walk to the first character start at or after `start`.
  while (i < n && i + 1 < static_cast<std::size_t>(start)) i += char_length(s, i);
  if (!ignore_case) {
    const std::size_t hit = find_at_character(s, i, pattern);
    return hit == std::string_view::npos ? -1 : static_cast<int>(hit + 1);
  }
  // Ignoring ASCII case: the first byte, folded, before the whole pattern.
  const unsigned char first = static_cast<unsigned char>(pattern[0]);
  const bool fold_first = first < 0x80;
  const unsigned char first_folded = fold(first);
  while (i <= last) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((fold_first ? fold(c) == first_folded : c == first) &&
        matches_at(s, i, pattern, ignore_case))
      return static_cast<int>(i + 1);
    i += (c >= 0x80 && i + 1 < n) ? 2 : 1;
  }
  return -1;
}

int find_last_text(std::string_view s, std::string_view pattern) {
  if (pattern.empty() || pattern.size() > s.size()) return -1;
  int found = -1;
  const std::size_t last = s.size() - pattern.size();
  const char first = pattern[0];
  for (std::size_t i = 0; i <= last; i += char_length(s, i)) {
    if (s[i] == first && std::memcmp(s.data() + i, pattern.data(), pattern.size()) == 0)
      found = static_cast<int>(i + 1);
  }
  return found;
}

Text replace_text(std::string_view s, std::string_view find, std::string_view replacement,
                  int count, int start, bool ignore_case) {
  if (start < 1) start = 1;
  if (find.empty() || count == 0 || static_cast<std::size_t>(start) > s.size()) return Text(s);
  std::string out;
  out.reserve(s.size() + (replacement.size() > find.size() ? s.size() / 8 : 0));
  std::size_t i = 0;
  const std::size_t n = s.size();
  // Copy the bytes before `start` unchanged, keeping GBK pairs whole.
  while (i < n && i + 1 < static_cast<std::size_t>(start)) i += char_length(s, i);
  if (i > n) i = n;
  out.append(s.data(), i);
  int done = 0;
  std::size_t copy_from = i;
  if (!ignore_case && find.size() == replacement.size()) {
    // Same length: the copy is the result once each occurrence is overwritten.
    out.append(s.data() + i, n - i);
    while (count < 0 || done < count) {
      const std::size_t hit = find_at_character(s, i, find);
      if (hit == std::string_view::npos) break;
      std::memcpy(out.data() + hit, replacement.data(), replacement.size());
      i = hit + find.size();
      ++done;
    }
    return Text(std::move(out));
  }
  if (!ignore_case) {
    while (count < 0 || done < count) {
      const std::size_t hit = find_at_character(s, i, find);
      if (hit == std::string_view::npos) break;
      out.append(s.data() + copy_from, hit - copy_from);
      out.append(replacement);
      i = hit + find.size();
      copy_from = i;
      ++done;
    }
    if (copy_from < n) out.append(s.data() + copy_from, n - copy_from);
    return Text(std::move(out));
  }
  // Ignoring ASCII case: the first byte, folded, before the whole find text.
  const unsigned char first = static_cast<unsigned char>(find[0]);
  const bool fold_first = first < 0x80;
  const unsigned char first_folded = fold(first);
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((count < 0 || done < count) && (fold_first ? fold(c) == first_folded : c == first) &&
        matches_at(s, i, find, ignore_case)) {
      out.append(s.data() + copy_from, i - copy_from);
      out.append(replacement);
      i += find.size();
      copy_from = i;
      ++done;
      if (count >= 0 && done >= count) break;
      continue;
    }
    i += char_length(s, i);
  }
  if (copy_from < n) out.append(s.data() + copy_from, n - copy_from);
  return Text(std::move(out));
}

namespace {

// Whether the character at i (of length len) is one of the two spaces.
bool is_space_char(std::string_view s, std::size_t i, std::size_t len) {
  return len == 1 ? s[i] == ' ' : is_ideographic_space(s, i);
}

}  // namespace

Text trim_text(std::string_view s) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t len = char_length(s, i);
    if (!is_space_char(s, i, len)) break;
    i += len;
  }
  const std::size_t b = i;
  std::size_t keep_end = b;
  while (i < n) {
    const std::size_t len = char_length(s, i);
    if (!is_space_char(s, i, len)) keep_end = i + len;
    i += len;
  }
  return Text(s.substr(b, keep_end - b));
}

Text remove_spaces(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = char_length(s, i);
    if (!is_space_char(s, i, len)) out.append(s.data() + i, len);
    i += len;
  }
  return Text(std::move(out));
}

std::vector<std::string_view> split_text(std::string_view s, std::string_view separator) {
  std::vector<std::string_view> pieces;
  if (s.empty()) return pieces;
  if (separator.empty()) {
    pieces.push_back(s);
    return pieces;
  }
  std::size_t piece_start = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    if (matches_at(s, i, separator, false)) {
      pieces.push_back(s.substr(piece_start, i - piece_start));
      i += separator.size();
      piece_start = i;
    } else {
      i += char_length(s, i);
    }
  }
  if (piece_start < s.size()) pieces.push_back(s.substr(piece_start));
  return pieces;
}

Text left_text(std::string_view s, long long n) {
  if (n <= 0) return Text();
  return Text(
      s.substr(0, static_cast<std::size_t>(n) < s.size() ? static_cast<std::size_t>(n) : s.size()));
}

Text right_text(std::string_view s, long long n) {
  if (n <= 0) return Text();
  if (static_cast<std::size_t>(n) >= s.size()) return Text(s);
  return Text(s.substr(s.size() - static_cast<std::size_t>(n)));
}

}  // namespace sonvela::text
