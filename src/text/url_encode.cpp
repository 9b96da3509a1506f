#include "text/url_encode.h"

#include <array>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstring>
#include <optional>

#include "text/ascii_fast_conversion.h"
#include "text/code_page_conversion.h"

namespace sonvela::text {

namespace {

constexpr std::array<bool, 256> make_safe_set() {
  std::array<bool, 256> safe{};
  safe['-'] = safe['.'] = true;
  for (int c = '0'; c <= '9'; ++c) safe[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) safe[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) safe[c] = true;
  return safe;
}
constexpr std::array<bool, 256> kSafe = make_safe_set();
constexpr char kHex[] = "0123456789ABCDEF";

// "%XX" for every byte value, so an escape is one 3-byte copy.
struct EscapeTable {
  char text[256][3];
  constexpr EscapeTable() : text{} {
    for (int b = 0; b < 256; ++b) {
      text[b][0] = '%';
      text[b][1] = kHex[b >> 4];
      text[b][2] = kHex[b & 15];
    }
  }
};
constexpr EscapeTable kEscapes;

inline void append_escape(char*& w, unsigned char b) {
  std::memcpy(w, kEscapes.text[b], 3);
  w += 3;
}

// The code point at u[i] (not ASCII), moving i past it; a lone surrogate
// reads as U+FFFD, as the converter makes it.
inline UChar32 next_non_ascii(const UChar* u, int32_t& i, int32_t n) {
  UChar32 c = u[i];
  if (!U16_IS_SURROGATE(c)) {
    ++i;
    return c;
  }
  U16_NEXT(u, i, n, c);
  return U_IS_SURROGATE(c) ? 0xFFFD : c;
}

// The UTF-8 form of `units`, escaped as it goes, without building the UTF-8
// text first. Lone surrogates become U+FFFD, as the converter makes them.
// nullopt when the UTF-8 bytes would not all fit the buffer that the
// conversion sizes by counting in the ANSI code page (the general road then
// applies, with its cut).
std::optional<Text> encode_units_as_utf8(std::u16string_view units, bool keep_safe) {
  const auto* u = reinterpret_cast<const UChar*>(units.data());
  const auto n = static_cast<int32_t>(units.size());
  std::size_t utf8_bytes = 0, ansi_lower_bound = 0, length = 0;
  for (int32_t i = 0; i < n;) {
    UChar32 c = u[i];
    if (c < 0x80) {
      ++i;
      ++utf8_bytes;
      ++ansi_lower_bound;
      length += (keep_safe && kSafe[c]) ? 1 : 3;
      continue;
    }
    c = next_non_ascii(u, i, n);
    const std::size_t bytes = static_cast<std::size_t>(U8_LENGTH(c));
    utf8_bytes += bytes;
    ansi_lower_bound += (c >= 0x4E00 && c <= 0x9FA5) ? 2 : 1;
    length += 3 * bytes;
  }
  if (utf8_bytes > 2 * (ansi_lower_bound + 1) - 1) return std::nullopt;
  std::string out;
  out.resize(length);
  char* w = out.data();
  for (int32_t i = 0; i < n;) {
    UChar32 c = u[i];
    if (c < 0x80) {
      ++i;
      if (keep_safe && kSafe[c]) {
        *w++ = static_cast<char>(c);
      } else {
        append_escape(w, static_cast<unsigned char>(c));
      }
      continue;
    }
    c = next_non_ascii(u, i, n);
    uint8_t bytes[4];
    int32_t k = 0;
    U8_APPEND_UNSAFE(bytes, k, c);
    for (int32_t j = 0; j < k; ++j) append_escape(w, bytes[j]);
  }
  return Text(std::move(out));
}

// The UTF-8 escapes of one unit of at least 0x80 that is not a surrogate.
inline void append_utf8_escapes(char*& w, char16_t u) {
  if (u < 0x800) {
    append_escape(w, static_cast<unsigned char>(0xC0 | u >> 6));
  } else {
    append_escape(w, static_cast<unsigned char>(0xE0 | u >> 12));
    append_escape(w, static_cast<unsigned char>(0x80 | (u >> 6 & 0x3F)));
  }
  append_escape(w, static_cast<unsigned char>(0x80 | (u & 0x3F)));
}

// The common road in one pass over the ANSI bytes: ASCII, and double-byte
// characters looked up in the pair table and escaped as their UTF-8 at once.
// nullopt at anything else (a pair only the converter can read, a lone lead
// byte) or when the UTF-8 would not fit the count the conversion sizes its
// buffer by; encode_units_as_utf8 then takes the text.
std::optional<Text> encode_ansi_as_utf8(std::string_view text, bool keep_safe) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const auto& pairs = gbk_pair_units();
  // Room for the worst case, 3 bytes for an ASCII byte and 9 for a pair,
  // cut to what was written: cheaper than counting first.
  std::string out;
  out.resize(n / 2 * 9 + 3);
  char* w = out.data();
  std::size_t ascii = 0, utf8_bytes = 0, ansi_lower_bound = 0;
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = b[i];
    if (c < 0x80) {
      ++i;
      ++ascii;
      if (keep_safe && kSafe[c]) {
        *w++ = static_cast<char>(c);
      } else {
        append_escape(w, c);
      }
      continue;
    }
    if (i + 1 == n) return std::nullopt;
    const char16_t u = pairs[static_cast<std::size_t>(c << 8 | b[i + 1])];
    if (u == 0) return std::nullopt;
    i += 2;
    utf8_bytes += u < 0x800 ? 2 : 3;
    ansi_lower_bound += (u >= 0x4E00 && u <= 0x9FA5) ? 2 : 1;
    append_utf8_escapes(w, u);
  }
  utf8_bytes += ascii;
  ansi_lower_bound += ascii;
  if (utf8_bytes > 2 * (ansi_lower_bound + 1) - 1) return std::nullopt;
  out.resize(static_cast<std::size_t>(w - out.data()));
  if (out.size() < out.capacity() / 2) out.shrink_to_fit();
  return Text(std::move(out));
}

}  // namespace

Text url_encode(const Text& text, bool keep_safe, bool as_utf8) {
  if (text.empty()) return Text();
  if (as_utf8) {
    // The common road: straight from the GBK bytes; failing that, GBK to
    // UTF-16 (no count can cut it in its own code page), then UTF-8 escaped
    // directly.
    if (auto encoded = encode_ansi_as_utf8(text.view(), keep_safe)) return std::move(*encoded);
    if (auto encoded = encode_units_as_utf8(fast_ansi_to_wide(text.view()), keep_safe))
      return std::move(*encoded);
  }
  Text utf8;
  std::string_view source = text.view();
  if (as_utf8) {
    utf8 = ansi_to_utf8(text);
    source = utf8.view();
  }
  if (source.empty()) return Text();
  // Size the result exactly: a fresh buffer three times the input would cost
  // more in first-touch page faults than the second pass does.
  std::size_t length = 0;
  for (const char ch : source)
    length += (keep_safe && kSafe[static_cast<unsigned char>(ch)]) ? 1 : 3;
  std::string out;
  out.resize(length);
  char* w = out.data();
  for (const char ch : source) {
    const auto b = static_cast<unsigned char>(ch);
    if (keep_safe && kSafe[b]) {
      *w++ = static_cast<char>(b);
    } else {
      *w++ = '%';
      *w++ = kHex[b >> 4];
      *w++ = kHex[b & 15];
    }
  }
  return Text(std::move(out));
}

}  // namespace sonvela::text
