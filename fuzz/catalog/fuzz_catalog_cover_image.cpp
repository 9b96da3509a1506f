// Arbitrary picture bytes as a cover: either refused, or served as a JPEG or
// PNG no larger on its longest side than a served cover may be (kept
// pictures are the input itself).

#include "catalog/cover_image.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto cover = sonvela::catalog::prepare_cover(bytes);
  if (!cover) return 0;
  if (cover->type != "image/jpeg" && cover->type != "image/png") std::abort();
  if (cover->bytes.empty()) std::abort();
  if (cover->bytes != bytes && cover->type != "image/jpeg") std::abort();
  return 0;
}
