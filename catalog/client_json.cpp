#include "catalog/client_json.h"

#include <cctype>
#include <string_view>

namespace sonvela::catalog {
namespace {

bool ends_with_null_word(std::string_view text) {
  if (text.size() < 4) return false;
  const std::string_view tail = text.substr(text.size() - 4);
  static constexpr std::string_view kNull = "null";
  for (size_t i = 0; i < 4; ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != kNull[i]) return false;
  }
  return true;
}

// Rewrites the inside of the strings of compact, ASCII-only JSON text as
// described in the header. Outside strings nothing changes; inside, the
// escapes the dumper wrote are kept except "\\".
std::string rewrite_strings_for_client(std::string_view json) {
  std::string out;
  out.reserve(json.size() + json.size() / 8);
  bool in_string = false;
  size_t string_start = 0;  // where the current string's content begins in out
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (!in_string) {
      out += c;
      if (c == '"') {
        in_string = true;
        string_start = out.size();
      }
      continue;
    }
    if (c == '"') {
      out += c;
      in_string = false;
    } else if (c == '\\' && i + 1 < json.size()) {
      const char next = json[i + 1];
      if (next == '\\') {
        out += "\\u005c";
        i += 1;
      } else if (next == 'u' && i + 5 < json.size()) {
        out.append(json.substr(i, 6));
        i += 5;
      } else {
        out += c;
        out += next;
        i += 1;
      }
    } else if (c == '/') {
      out += "\\/";
    } else if (c == '%') {
      out += "\\u0025";
    } else if (c == ',' && ends_with_null_word(std::string_view(out).substr(string_start))) {
      out += "\\u002c";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string client_json_text(const JsonObject& document) {
  const std::string dumped = document.dump(-1, ' ', /*ensure_ascii=*/true,
                                           nlohmann::ordered_json::error_handler_t::replace);
  return rewrite_strings_for_client(dumped);
}

}  // namespace sonvela::catalog
