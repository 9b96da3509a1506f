#include "catalog/hex_text.h"

namespace sonvela::catalog {
namespace {

constexpr char kDigits[] = "0123456789abcdef";
constexpr int kDigitBase = 16;

}  // namespace

int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

std::string hex_encode(std::string_view bytes) {
  std::string digits;
  digits.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    digits += kDigits[byte / kDigitBase];
    digits += kDigits[byte % kDigitBase];
  }
  return digits;
}

std::optional<std::string> hex_decode(std::string_view digits) {
  if (digits.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = hex_value(digits[i]);
    const int low = hex_value(digits[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * kDigitBase + low);
  }
  return bytes;
}

}  // namespace sonvela::catalog
