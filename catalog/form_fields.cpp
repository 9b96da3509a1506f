#include "catalog/form_fields.h"

#include "catalog/hex_text.h"

#include <optional>

namespace sonvela::catalog {
namespace {

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

FormParse parse_form_fields(std::string_view text) {
  FormParse parse;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    const size_t equals = piece.find('=');
    const auto name = percent_decode(piece.substr(0, equals));
    const auto value = percent_decode(equals == std::string_view::npos ? std::string_view{}
                                                                       : piece.substr(equals + 1));
    if (!name || !value) {
      parse.error = "invalid percent escape in the form";
      parse.fields.clear();
      return parse;
    }
    parse.fields.emplace_back(*name, *value);
  }
  parse.ok = true;
  return parse;
}

}  // namespace sonvela::catalog
