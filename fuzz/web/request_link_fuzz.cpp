// Links as the search service hands them out, through the routine that
// writes them for the wire. What comes out must be printable ASCII without
// space, fragment or a "%" that starts no escape, and writing it again must
// change nothing (neither library would change it further).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/request_link.h"

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view link(reinterpret_cast<const char*>(data), size);
  const std::string out = sonvela::web::request_link_from_utf8(link);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    check(byte > 0x20 && byte < 0x7F && byte != '#' && byte != '"' && byte != '<' && byte != '>');
    if (out[i] == '%') check(i + 2 < out.size() && is_hex(out[i + 1]) && is_hex(out[i + 2]));
  }
  check(sonvela::web::request_link_from_utf8(out) == out);
  sonvela::web::request_link(sonvela::Text(link));
  return 0;
}
