#include "web/wire_headers.h"

#include <algorithm>

namespace sonvela::web {

namespace {

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) {
             return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
           };
           return lower(x) == lower(y);
         });
}

std::string header_line(const Text& name, const Text& value) {
  // libcurl reads "Name:" with nothing after it as "remove this header";
  // "Name;" is how an empty value is sent.
  if (value.empty()) return name.str() + ";";
  return name.str() + ": " + value.str();
}

}  // namespace

bool is_header_token(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

bool WireHeaders::set(const Text& name, const Text& value) {
  if (!is_header_token(name.view())) return false;
  if (value.view().find_first_of("\r\n") != std::string_view::npos) return false;
  for (auto& [n, v] : headers_) {
    if (same_name(n.view(), name.view())) {
      v = value;
      return true;
    }
  }
  headers_.emplace_back(name, value);
  return true;
}

WireHeaders::Lines WireHeaders::lines() const {
  Lines out;
  bool has_content_type = false;
  bool has_expect = false;
  for (const auto& [name, value] : headers_) {
    if (same_name(name.view(), "Content-Length")) continue;
    if (same_name(name.view(), "Accept-Encoding")) {
      out.has_accept_encoding = !value.empty();
      out.accept_encoding = value.str();
      continue;
    }
    if (same_name(name.view(), "Proxy-Authorization")) {
      out.proxy.push_back(header_line(name, value));
      continue;
    }
    has_content_type = has_content_type || same_name(name.view(), "Content-Type");
    has_expect = has_expect || same_name(name.view(), "Expect");
    out.server.push_back(header_line(name, value));
  }
  // libcurl would add a form Content-Type to every body and an
  // "Expect: 100-continue" to large ones; only the caller's headers go out.
  if (!has_content_type) out.server.emplace_back("Content-Type:");
  if (!has_expect) out.server.emplace_back("Expect:");
  return out;
}

}  // namespace sonvela::web
