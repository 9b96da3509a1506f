#pragma once
// Text as a failing case shows it: printable ASCII as it is, every other byte
// (GBK lead and trail bytes, control characters) as \xHH, in quotes.

#include <cstdio>
#include <string>
#include <string_view>

namespace sonvela::text::testing {

inline std::string shown(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += ch;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

}  // namespace sonvela::text::testing
