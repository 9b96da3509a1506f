// The ASCII fast path of the code-page conversions against the plain ones:
// arbitrary bytes as GBK, and as UTF-16 units (lone surrogates included).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/ascii_fast_conversion.h"
#include "text/code_page_conversion.h"

using namespace sonvela;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (text::fast_ansi_to_wide(bytes) != text::ansi_to_wide(bytes)) std::abort();
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2)
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  if (text::fast_wide_to_ansi(units) != text::wide_to_ansi(units)) std::abort();
  return 0;
}
