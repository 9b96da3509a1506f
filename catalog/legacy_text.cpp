#include "catalog/legacy_text.h"

#include "catalog/utf8_check.h"
#include "platform/code_page.h"

#include <unicode/ucnv.h>

#include <memory>
#include <optional>

namespace sonvela::catalog {
namespace {

constexpr int kGbkCodePage = 936;
constexpr int kUtf8CodePage = 65001;

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Text in `converter_name` that converts without a single invalid or
// unmapped byte, or nullopt.
std::optional<std::u16string> strict_decode(std::string_view bytes, const char* converter_name) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(converter_name, &status));
  if (U_FAILURE(status)) return std::nullopt;
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  std::u16string wide(bytes.size() + 1, u'\0');
  const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(wide.data()),
                                       static_cast<int32_t>(wide.size()), bytes.data(),
                                       static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  wide.resize(static_cast<size_t>(length));
  return wide;
}

// In Latin-1 text a letter with an accent sits between plain letters; in GBK
// text from the tags we meet, both bytes of a character are 0x80 or above
// (GB2312's range). Text where a high byte is followed by a plain one is
// taken for Latin-1, even though GBK's rarer characters allow it.
bool looks_like_gbk(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) continue;
    if (c == 0x80 || c == 0xFF || i + 1 >= bytes.size()) return false;
    const auto trail = static_cast<unsigned char>(bytes[++i]);
    if (trail < 0x80 || trail == 0xFF) return false;
  }
  return true;
}

// Big5 in tags: a lead byte 0x81-0xFE and a trail byte 0x40-0x7E or
// 0xA1-0xFE, each character after the start, a space, a punctuation mark or
// another character, never straight after a Latin letter (as Latin-1
// accents are: "R\xF3s").
bool looks_like_big5(std::string_view bytes) {
  bool after_letter = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      after_letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      continue;
    }
    if (after_letter || c == 0x80 || c == 0xFF || i + 1 >= bytes.size()) return false;
    const auto trail = static_cast<unsigned char>(bytes[++i]);
    if (!((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE))) return false;
    after_letter = false;
  }
  return true;
}

// Chinese text from a tag holds Han characters, CJK and full-width
// punctuation and ASCII; a reading that brings kana, Cyrillic or private-use
// characters was the wrong code page.
bool reads_as_chinese(const std::u16string& text) {
  for (const char16_t unit : text) {
    const bool plausible = unit < 0x80 || unit == 0xB7 || (unit >= 0x2000 && unit <= 0x206F) ||
                           (unit >= 0x3000 && unit <= 0x303F) ||
                           (unit >= 0x3400 && unit <= 0x4DBF) ||
                           (unit >= 0x4E00 && unit <= 0x9FFF) || (unit >= 0xFF00 && unit <= 0xFFEF);
    if (!plausible) return false;
  }
  return true;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c < 0x80) {
      out += byte;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string utf16_to_utf8(const std::u16string& wide) {
  const auto utf8 = platform::from_utf16(kUtf8CodePage, wide);
  return utf8 ? to_valid_utf8(*utf8) : std::string();
}

}  // namespace

std::string utf8_from_legacy_bytes(std::string_view bytes, LegacyFallback fallback) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  if (fallback == LegacyFallback::gbk_or_latin1) {
    if (looks_like_gbk(bytes)) {
      if (const auto wide = strict_decode(bytes, "windows-936"); wide && reads_as_chinese(*wide)) {
        return utf16_to_utf8(*wide);
      }
    }
    if (looks_like_big5(bytes)) {
      if (const auto wide = strict_decode(bytes, "windows-950"); wide && reads_as_chinese(*wide)) {
        return utf16_to_utf8(*wide);
      }
    }
    return latin1_to_utf8(bytes);
  }
  const auto wide = platform::to_utf16(kGbkCodePage, bytes);
  return wide ? utf16_to_utf8(*wide) : to_valid_utf8(bytes);
}

}  // namespace sonvela::catalog
