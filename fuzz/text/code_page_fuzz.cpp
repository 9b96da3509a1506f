// Code-page round trips on arbitrary bytes: GBK -> UTF-16 -> GBK/UTF-8 and back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/code_page_conversion.h"

using namespace sonvela;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text in(std::string_view(reinterpret_cast<const char*>(data), size));
  for (int cp : {0, 1, 936, 65001}) {
    const Bytes wide = text::multibyte_to_utf16(in, cp);
    if (!in.empty() &&
        (wide.size() < 2 || wide[wide.size() - 1] != 0 || wide[wide.size() - 2] != 0))
      std::abort();
    const Text back = text::utf16_to_multibyte(wide, cp);
    (void)back;
  }
  (void)text::ansi_to_utf8(in);
  // Arbitrary UTF-16 (odd sizes, lone surrogates) into each code page.
  const Bytes raw(data, data + size);
  for (int cp : {0, 65001}) (void)text::utf16_to_multibyte(raw, cp);
  return 0;
}
