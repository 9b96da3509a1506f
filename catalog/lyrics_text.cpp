#include "catalog/lyrics_text.h"

#include "catalog/legacy_text.h"
#include "catalog/utf8_check.h"

#include <unicode/unistr.h>

namespace sonvela::catalog {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(
        static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first));
  }
  std::string out;
  icu::UnicodeString(units.data(), static_cast<int32_t>(units.size())).toUTF8String(out);
  return out;
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

std::optional<std::string> normalize_lyrics(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 16 + 2);
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '\r') {
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else if (c != '\0') {
      out += c;
    }
  }
  if (is_blank(out)) return std::nullopt;
  if (!out.ends_with("\r\n")) out += "\r\n";
  return out;
}

std::optional<std::string> lyrics_from_file_bytes(std::string_view bytes) {
  std::string text;
  if (bytes.starts_with(kUtf8Bom)) {
    text = to_valid_utf8(bytes.substr(kUtf8Bom.size()));
  } else if (bytes.starts_with(kUtf16LeBom)) {
    text = utf16_to_utf8(bytes.substr(kUtf16LeBom.size()), false);
  } else if (bytes.starts_with(kUtf16BeBom)) {
    text = utf16_to_utf8(bytes.substr(kUtf16BeBom.size()), true);
  } else {
    // GBK text that happens to be valid UTF-8 is rare beyond a few bytes;
    // plain ASCII is both, and reads the same either way.
    text = utf8_from_legacy_bytes(bytes, LegacyFallback::gbk);
  }
  return normalize_lyrics(text);
}

}  // namespace sonvela::catalog
