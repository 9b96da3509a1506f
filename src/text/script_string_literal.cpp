#include "text/script_string_literal.h"

#include "text/hex_digit.h"

namespace sonvela::text {

namespace {

bool is_line_terminator(char16_t c) {
  return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// Length of the run of plain characters at `p` (up to `end`): units other
// than the quote, a backslash and line terminators.
std::size_t plain_run(const char16_t* p, const char16_t* end, char16_t quote) {
  const char16_t* q = p;
  while (q < end) {
    const char16_t c = *q;
    if (c < 0x80) {
      if (c == quote || c == u'\\' || c == u'\n' || c == u'\r') break;
    } else if (c == 0x2028 || c == 0x2029) {
      break;
    }
    ++q;
  }
  return static_cast<std::size_t>(q - p);
}

bool is_octal(char16_t c) { return c >= u'0' && c <= u'7'; }

// The code unit of `digits` hexadecimal digits at `source[i]`, or -1.
long hex_at(std::u16string_view source, std::size_t i, int digits) {
  if (source.size() - i < static_cast<std::size_t>(digits)) return -1;
  return hex_digits_value(source.data() + i, digits);
}

// Reads the escape after a backslash at `source[i]` (i < size), appending its
// value; returns the index after it, or npos for a line terminator.
std::size_t read_escape(std::u16string_view source, std::size_t i, std::u16string& out) {
  const char16_t c = source[i];
  if (is_line_terminator(c)) return std::u16string_view::npos;
  switch (c) {
    case u'b': out.push_back(u'\b'); return i + 1;
    case u't': out.push_back(u'\t'); return i + 1;
    case u'n': out.push_back(u'\n'); return i + 1;
    case u'f': out.push_back(u'\f'); return i + 1;
    case u'r': out.push_back(u'\r'); return i + 1;
    case u'x':
    case u'u': {
      const int digits = c == u'x' ? 2 : 4;
      const long value = hex_at(source, i + 1, digits);
      if (value < 0) {
        out.push_back(c);
        return i + 1;
      }
      out.push_back(static_cast<char16_t>(value));
      return i + 1 + static_cast<std::size_t>(digits);
    }
    default: break;
  }
  if (is_octal(c)) {
    // A first digit of 0 to 3 allows three digits, 4 to 7 only two.
    int value = c - u'0';
    std::size_t j = i + 1;
    const std::size_t max_digits = c <= u'3' ? 3 : 2;
    for (std::size_t n = 1; n < max_digits && j < source.size() && is_octal(source[j]); ++n, ++j)
      value = value * 8 + (source[j] - u'0');
    out.push_back(static_cast<char16_t>(value));
    return j;
  }
  out.push_back(c);
  return i + 1;
}

}  // namespace

std::optional<std::u16string> read_script_string_literal(std::u16string_view source,
                                                         std::size_t& position) {
  if (position >= source.size()) return std::nullopt;
  const char16_t quote = source[position];
  if (quote != u'\'' && quote != u'"') return std::nullopt;
  std::u16string value;
  value.reserve(source.size() - position);
  std::size_t i = position + 1;
  while (i < source.size()) {
    const char16_t c = source[i];
    if (c == quote) {
      position = i + 1;
      return value;
    }
    if (is_line_terminator(c)) return std::nullopt;
    if (c == u'\\') {
      if (i + 1 == source.size()) return std::nullopt;
      i = read_escape(source, i + 1, value);
      if (i == std::u16string_view::npos) return std::nullopt;
      continue;
    }
    // Copy the run of plain characters up to the next special one at once.
    const std::size_t run =
        1 + plain_run(source.data() + i + 1, source.data() + source.size(), quote);
    value.append(source.data() + i, run);
    i += run;
  }
  return std::nullopt;
}

}  // namespace sonvela::text
