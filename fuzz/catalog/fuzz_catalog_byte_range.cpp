// Arbitrary Range headers against file sizes taken from the input: a partial
// range always lies inside the file.

#include "catalog/byte_range.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the size, small or huge.
  std::uint64_t file_size = (std::uint64_t{data[0]} << 8) | data[1];
  if (data[0] & 0x80) file_size <<= 40;
  const std::string_view header(reinterpret_cast<const char*>(data) + 2, size - 2);
  using sonvela::catalog::ByteRange;
  const ByteRange range = sonvela::catalog::resolve_byte_range(header, file_size);
  switch (range.kind) {
    case ByteRange::Kind::whole:
      if (range.offset != 0 || range.length != file_size) std::abort();
      break;
    case ByteRange::Kind::partial:
      if (range.length == 0 || range.offset >= file_size || range.length > file_size - range.offset)
        std::abort();
      break;
    case ByteRange::Kind::unsatisfiable: break;
  }
  (void)sonvela::catalog::content_range_value(range, file_size);
  return 0;
}
