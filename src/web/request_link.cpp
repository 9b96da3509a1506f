#include "web/request_link.h"

#include <strings.h>

#include <array>

#include "text/code_page_conversion.h"
#include "text/hex_digit.h"

namespace sonvela::web {

namespace {

// Bytes that pass unescaped: letters, digits and the reserved and unreserved
// punctuation of a URL. "%" is decided by what follows it.
constexpr auto kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  for (const char c : std::string_view("-._~!$&'()*+,;=:@/?[]"))
    t[static_cast<unsigned char>(c)] = true;
  return t;
}();

bool is_hex(char c) { return text::hex_digit_value(static_cast<unsigned char>(c)) >= 0; }

}  // namespace

bool is_web_link(std::string_view link) {
  constexpr std::string_view kHttp = "http://";
  constexpr std::string_view kHttps = "https://";
  return (link.size() >= kHttp.size() &&
          strncasecmp(link.data(), kHttp.data(), kHttp.size()) == 0) ||
         (link.size() >= kHttps.size() &&
          strncasecmp(link.data(), kHttps.data(), kHttps.size()) == 0);
}

std::string request_link_from_utf8(std::string_view utf8_link) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string_view link = utf8_link.substr(0, utf8_link.find('#'));
  std::string out;
  out.reserve(link.size());
  for (std::size_t i = 0; i < link.size(); ++i) {
    const auto byte = static_cast<unsigned char>(link[i]);
    const bool escape_kept =
        byte == '%' && i + 2 < link.size() && is_hex(link[i + 1]) && is_hex(link[i + 2]);
    if (kPlain[byte] || escape_kept) {
      out += static_cast<char>(byte);
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

std::string request_link(const Text& link) {
  return request_link_from_utf8(text::ansi_to_utf8(link).str());
}

}  // namespace sonvela::web
