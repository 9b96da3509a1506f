#include "text/unescape_script.h"

#include "text/script_string_literal.h"
#include "text/unescape.h"

namespace sonvela::text {

namespace {

// Whether the UTF-16 `units` are exactly the ASCII `ascii`.
bool equals_ascii(std::u16string_view units, std::string_view ascii) {
  if (units.size() != ascii.size()) return false;
  for (std::size_t i = 0; i < ascii.size(); ++i)
    if (units[i] != static_cast<char16_t>(static_cast<unsigned char>(ascii[i]))) return false;
  return true;
}

}  // namespace

std::optional<std::u16string> run_unescape_script(std::u16string_view statement) {
  // The head without its opening quote, then the literal, then the tail
  // without its closing quote.
  const std::string_view head = kUnescapeScriptHead.substr(0, kUnescapeScriptHead.size() - 1);
  const std::string_view tail = kUnescapeScriptTail.substr(1);
  if (statement.size() < head.size() || !equals_ascii(statement.substr(0, head.size()), head))
    return std::nullopt;
  std::size_t position = head.size();
  std::optional<std::u16string> literal = read_script_string_literal(statement, position);
  if (!literal || !equals_ascii(statement.substr(position), tail)) return std::nullopt;
  return unescape(*literal);
}

}  // namespace sonvela::text
