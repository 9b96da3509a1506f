// Range headers resolved against a file size.

#include "catalog/byte_range.h"

#include <gtest/gtest.h>

namespace sonvela::catalog {
namespace {

using Kind = ByteRange::Kind;

// Each row resolves one Range header against a size. For example, "bytes=-10" on 1000 bytes is the
// last ten (offset 990, length 10), and "bytes=990-5000" is cut to the 10 bytes left. A suffix
// longer than the file, as in "bytes=-5000", gives the whole file as a partial range, while any
// range on an empty file, and "bytes=-0", cannot be met. The unit is matched without regard to
// case, but no spaces are allowed around it.
TEST(ByteRange, ResolvesAgainstTheFileSize) {
  const struct {
    const char* header;
    std::uint64_t size;
    Kind kind;
    std::uint64_t offset;
    std::uint64_t length;
  } cases[] = {
      {"", 1000, Kind::whole, 0, 1000},
      {"bytes=0-99", 1000, Kind::partial, 0, 100},
      {"bytes=100-199", 1000, Kind::partial, 100, 100},
      {"BYTES = 5-5", 1000, Kind::whole, 0, 1000},  // not the unit "bytes="
      {"Bytes=5-5", 1000, Kind::partial, 5, 1},
      {"bytes=900-", 1000, Kind::partial, 900, 100},
      {"bytes=0-", 1000, Kind::partial, 0, 1000},
      {"bytes=990-5000", 1000, Kind::partial, 990, 10},  // cut at the end
      {"bytes=-10", 1000, Kind::partial, 990, 10},
      {"bytes=-5000", 1000, Kind::partial, 0, 1000},
      {"bytes=999-999", 1000, Kind::partial, 999, 1},
      {"bytes=1000-", 1000, Kind::unsatisfiable, 0, 0},
      {"bytes=1000-2000", 1000, Kind::unsatisfiable, 0, 0},
      {"bytes=99999999999999999999999-", 1000, Kind::unsatisfiable, 0, 0},
      {"bytes=-0", 1000, Kind::unsatisfiable, 0, 0},
      {"bytes=0-0", 0, Kind::unsatisfiable, 0, 0},
      {"bytes=-5", 0, Kind::unsatisfiable, 0, 0},
      {"bytes=0-18446744073709551615", 1000, Kind::partial, 0, 1000},
      // Not one usable range: the whole file, as HTTP allows.
      {"bytes=5-2", 1000, Kind::whole, 0, 1000},
      {"bytes=1-2,5-6", 1000, Kind::whole, 0, 1000},
      {"bytes=a-b", 1000, Kind::whole, 0, 1000},
      {"bytes=-", 1000, Kind::whole, 0, 1000},
      {"bytes=12", 1000, Kind::whole, 0, 1000},
      {"items=0-5", 1000, Kind::whole, 0, 1000},
      {"bytes=+1-2", 1000, Kind::whole, 0, 1000},
  };
  // Offset and length are checked only for satisfiable answers, since an unsatisfiable one carries
  // neither.
  for (const auto& c : cases) {
    const ByteRange range = resolve_byte_range(c.header, c.size);
    EXPECT_EQ(range.kind, c.kind) << c.header;
    if (range.kind != Kind::unsatisfiable) {
      EXPECT_EQ(range.offset, c.offset) << c.header;
      EXPECT_EQ(range.length, c.length) << c.header;
    }
  }
}

TEST(ByteRange, ContentRangeValues) {
  EXPECT_EQ(content_range_value(resolve_byte_range("bytes=100-199", 1000), 1000),
            "bytes 100-199/1000");
  EXPECT_EQ(content_range_value(resolve_byte_range("bytes=-1", 1000), 1000), "bytes 999-999/1000");
  EXPECT_EQ(content_range_value(resolve_byte_range("bytes=2000-", 1000), 1000), "bytes */1000");
}

}  // namespace
}  // namespace sonvela::catalog
