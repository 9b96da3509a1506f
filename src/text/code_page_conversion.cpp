#include "text/code_page_conversion.h"

#include <algorithm>

#include "platform/code_page.h"

namespace sonvela::text {

namespace {

bool is_ansi(int code_page) {
  return code_page == 0 || code_page == 1 || code_page == 3 ||
         code_page == platform::kSystemCodePage;
}

// Text in `code_page` to UTF-16 units, at most as many as the text counts in
// the ANSI code page (the terminator takes the last place of that buffer).
std::u16string decode_counted(std::string_view text, int code_page, bool& ok) {
  ok = false;
  auto wide = platform::to_utf16(code_page, text);
  if (!wide) return {};
  if (!is_ansi(code_page)) {
    // Counting pass in the ANSI code page; when it is the same code page the
    // conversion above is the count.
    auto counted = platform::to_utf16(0, text);
    if (!counted) return {};
    if (wide->size() > counted->size()) wide->resize(counted->size());
  }
  ok = true;
  return std::move(*wide);
}

// A count of the bytes the ANSI code page needs that is never above the true
// count: one byte per unit at least, two for the CJK ideographs GBK holds.
std::size_t ansi_count_lower_bound(std::u16string_view units) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size()) ++i;  // one pair, one "?"
    n += (u >= 0x4E00 && u <= 0x9FA5) ? 2 : 1;
  }
  return n;
}

// UTF-16 units to `code_page`, cut to the room the counted buffer leaves:
// twice the byte count in the ANSI code page, less the terminator.
Text encode_counted(std::u16string_view units, int code_page) {
  if (units.empty()) return Text();
  auto converted = platform::from_utf16(code_page, units);
  if (!converted) return Text();
  if (!is_ansi(code_page)) {
    const std::size_t bound = 2 * (ansi_count_lower_bound(units) + 1) - 1;
    if (converted->size() > bound) {
      // Only now is the exact count needed.
      auto counted = platform::from_utf16(0, units);
      if (!counted) return Text();
      const std::size_t room = 2 * (counted->size() + 1) - 1;
      if (converted->size() > room) converted->resize(room);
    }
  }
  return Text(std::move(*converted));
}

std::u16string units_of(const Bytes& wide) {
  std::u16string units;
  units.reserve(wide.size() / 2);
  for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
    const char16_t u = static_cast<char16_t>(wide[i] | (wide[i + 1] << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  return units;
}

}  // namespace

Bytes multibyte_to_utf16(const Text& text, int code_page) {
  if (text.empty()) return {};
  bool ok = false;
  const std::u16string units = decode_counted(text.view(), code_page, ok);
  if (!ok) return {};
  Bytes out(2 * (units.size() + 1), 0);
  for (std::size_t i = 0; i < units.size(); ++i) {
    out[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
  }
  return out;
}

Text utf16_to_multibyte(const Bytes& wide, int code_page) {
  return encode_counted(units_of(wide), code_page);
}

Text ansi_to_utf8(const Text& text) {
  // multibyte_to_utf16(text, 936) then utf16_to_multibyte(..., 65001),
  // without packing the units into bytes and back.
  if (text.empty()) return Text();
  bool ok = false;
  const std::u16string units = decode_counted(text.view(), 936, ok);
  if (!ok) return Text();
  const auto nul = units.find(u'\0');
  return encode_counted(std::u16string_view(units).substr(0, nul), 65001);
}

std::u16string ansi_to_wide(std::string_view text) {
  auto wide = platform::to_utf16(0, text);
  return wide ? std::move(*wide) : std::u16string();
}

Text wide_to_ansi(std::u16string_view wide) {
  auto bytes = platform::from_utf16(0, wide);
  return bytes ? Text(std::move(*bytes)) : Text();
}

}  // namespace sonvela::text
