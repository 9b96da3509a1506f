#pragma once
// Reading a string literal of the script language the escape decoding was
// written against (JScript, ECMAScript 3rd edition with its octal escapes),
// from UTF-16 source text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sonvela::text {

// Reads the literal whose opening quote (' or ") is at `source[position]` and
// returns its value, leaving `position` just after the closing quote. Inside
// the literal a backslash starts an escape:
//   \b \t \n \f \r      the control codes 8, 9, 10, 12, 13
//   \' \" \\            the character itself
//   \xHH, \uHHHH        that code unit (either case); without all their
//                       digits, the letter x or u alone
//   \0 to \377          octal: up to three digits while the value stays
//                       below 256 (\08 is NUL then "8")
//   \ and anything else that character alone (\v is "v", \/ is "/", \8 is "8")
// nullopt when the literal would not compile: a raw line terminator (LF, CR,
// U+2028, U+2029) inside it, also after a backslash, or no closing quote
// (a final unpaired backslash escapes it). `position` is then unspecified.
std::optional<std::u16string> read_script_string_literal(std::u16string_view source,
                                                         std::size_t& position);

}  // namespace sonvela::text
