// Arbitrary strings through the client JSON writer: the text is ASCII, reads
// back as the same (well-formed) string, and holds no "null," or "%" or "/"
// that the client's text handling could misread.

#include "catalog/client_json.h"
#include "catalog/utf8_check.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string value(reinterpret_cast<const char*>(data), size);
  sonvela::catalog::JsonObject document;
  document["n"] = nullptr;
  document["v"] = value;
  const std::string text = sonvela::catalog::client_json_text(document);
  std::string lower;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) std::abort();
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // The only "null," is the real null value; no "%" and no bare "/" at all.
  const size_t first = lower.find("null,");
  if (first == std::string::npos || lower.find("null,", first + 1) != std::string::npos)
    std::abort();
  if (text.find('%') != std::string::npos) std::abort();
  for (size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 1)) {
    if (at == 0 || text[at - 1] != '\\') std::abort();
  }
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() ||
      parsed.at("v").get<std::string>() != sonvela::catalog::to_valid_utf8(value)) {
    std::abort();
  }
  return 0;
}
