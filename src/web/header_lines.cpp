#include "web/header_lines.h"

#include "text/text_rules.h"

namespace sonvela::web {

using text::find_text;

namespace {

bool contains(const Text& s, std::string_view part) { return find_text(s.view(), part) >= 1; }

void append_line(Text& headers, std::string_view line) {
  headers += std::string_view("\r\n");
  headers += line;
}

}  // namespace

Text complete_headers(const Text& headers, const Text& url, int method) {
  Text out = headers;
  if (out.empty())
    out = kDefaultAccept;
  else if (!contains(out, "Accept:"))
    append_line(out, kDefaultAccept);
  if (!contains(out, "Referer:")) append_line(out, Text("Referer: ") + url);
  if (!contains(out, "Accept-Language:")) append_line(out, kDefaultAcceptLanguage);
  if (!contains(out, "User-Agent:")) append_line(out, kDefaultUserAgent);
  if (method == 1) {
    // Only this exact lower-case spelling is corrected; other letter cases stay.
    if (contains(out, "content-type"))
      out = text::replace_text(out.view(), "content-type", "Content-Type");
    if (!contains(out, "Content-Type:")) append_line(out, kDefaultContentType);
  }
  return out;
}

Text header_name(const Text& line) {
  const int colon = find_text(line.view(), ":");
  if (colon < 1) return Text();
  return text::trim_text(line.view().substr(0, static_cast<std::size_t>(colon - 1)));
}

Text header_value(const Text& line) {
  const int colon = find_text(line.view(), ":");
  if (colon < 1) return Text();
  return text::trim_text(line.view().substr(static_cast<std::size_t>(colon)));
}

}  // namespace sonvela::web
