#pragma once
// application/x-www-form-urlencoded text (a POST body or a query string) as
// name/value pairs, decoded strictly: a malformed escape is an error rather
// than a guess, so a damaged request is refused instead of misread.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sonvela::catalog {

using FormField = std::pair<std::string, std::string>;

struct FormParse {
  bool ok = false;
  std::string error;              // why the text was refused; empty when ok
  std::vector<FormField> fields;  // in the order of the text
};

// Splits at "&", then each piece at its first "=" (a piece without one is a
// name with an empty value); empty pieces are skipped. "+" is a space and
// "%" must be followed by two hexadecimal digits. Values stay raw bytes:
// checking their character set is the caller's business.
FormParse parse_form_fields(std::string_view text);

}  // namespace sonvela::catalog
