// Arbitrary path segments of a bridged song or cover link: only segments made
// from a remote id are read back, and reading is the exact inverse of making
// (an empty id makes no link).

#include "catalog/remote_catalog.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sonvela::catalog;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto id = remote_id_from_link(bytes)) {
    if (id->size() > kMaxRemoteIdBytes || link_id_for_remote(*id) != bytes) std::abort();
  }
  if (!bytes.empty() && bytes.size() <= kMaxRemoteIdBytes &&
      remote_id_from_link(link_id_for_remote(bytes)) != bytes) {
    std::abort();
  }
  return 0;
}
