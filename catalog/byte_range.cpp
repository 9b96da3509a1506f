#include "catalog/byte_range.h"

#include "catalog/decimal_number.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

namespace sonvela::catalog {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool starts_with_bytes_unit(std::string_view text) {
  static constexpr std::string_view kUnit = "bytes=";
  if (text.size() < kUnit.size()) return false;
  for (size_t i = 0; i < kUnit.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != kUnit[i]) return false;
  }
  return true;
}

}  // namespace

ByteRange resolve_byte_range(std::string_view header, std::uint64_t size) {
  ByteRange whole;
  whole.length = size;
  header = trim(header);
  if (!starts_with_bytes_unit(header)) return whole;
  const std::string_view ranges = trim(header.substr(6));
  if (ranges.find(',') != std::string_view::npos) return whole;
  const size_t dash = ranges.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view first_text = trim(ranges.substr(0, dash));
  const std::string_view last_text = trim(ranges.substr(dash + 1));

  ByteRange range;
  range.kind = ByteRange::Kind::partial;
  if (first_text.empty()) {
    // The last n bytes.
    const auto count = read_saturating_decimal(last_text);
    if (!count) return whole;
    if (*count == 0 || size == 0) {
      range.kind = ByteRange::Kind::unsatisfiable;
      return range;
    }
    range.length = std::min(*count, size);
    range.offset = size - range.length;
    return range;
  }
  const auto first = read_saturating_decimal(first_text);
  if (!first) return whole;
  std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
  if (!last_text.empty()) {
    const auto parsed = read_saturating_decimal(last_text);
    if (!parsed || *parsed < *first) return whole;
    last = *parsed;
  }
  if (*first >= size) {
    range.kind = ByteRange::Kind::unsatisfiable;
    return range;
  }
  last = std::min(last, size - 1);
  range.offset = *first;
  range.length = last - *first + 1;
  return range;
}

std::string content_range_value(const ByteRange& range, std::uint64_t size) {
  if (range.kind == ByteRange::Kind::partial) {
    return "bytes " + std::to_string(range.offset) + "-" +
           std::to_string(range.offset + range.length - 1) + "/" + std::to_string(size);
  }
  return "bytes */" + std::to_string(size);
}

}  // namespace sonvela::catalog
