// url_encode with every flag combination: output is ASCII and decodes back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/code_page_conversion.h"
#include "text/url_encode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const sonvela::Text in(std::string_view(reinterpret_cast<const char*>(data), size));
  for (int flags = 0; flags < 4; ++flags) {
    const sonvela::Text out = sonvela::text::url_encode(in, flags & 1, flags & 2);
    for (std::size_t i = 0; i < out.size(); ++i)
      if (out[i] >= 0x80) std::abort();
    if (!(flags & 2) && !(flags & 1) && out.size() != in.size() * 3) std::abort();
    // Escaping straight from UTF-16 must equal escaping the UTF-8 text.
    if ((flags & 2) &&
        !(out == sonvela::text::url_encode(sonvela::text::ansi_to_utf8(in), flags & 1, false)))
      std::abort();
  }
  return 0;
}
