#pragma once
// Bytes written as lower-case hexadecimal digits, two per byte, and read back.

#include <optional>
#include <string>
#include <string_view>

namespace sonvela::catalog {

// The value of one hexadecimal digit (either case), or -1.
int hex_value(char digit);

std::string hex_encode(std::string_view bytes);

// nullopt for an odd number of digits or a character that is not one.
std::optional<std::string> hex_decode(std::string_view digits);

}  // namespace sonvela::catalog
