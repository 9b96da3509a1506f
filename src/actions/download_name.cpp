#include "actions/download_name.h"

#include "text/hex_digit.h"

#include <string>

namespace sonvela::actions {

namespace {

// Extensions longer than this are taken as part of the name, not kept whole.
constexpr std::size_t kMaxExtensionBytes = 16;
constexpr std::string_view kTemporaryPrefix = ".";
constexpr std::string_view kTemporaryTail = ".XXXXXX.part";

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest beginning of `s` of at most `max_bytes` that ends on a UTF-8
// character boundary.
std::string_view cut_on_character(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  std::size_t end = max_bytes;
  while (end > 0 && is_continuation_byte(s[end])) --end;
  return s.substr(0, end);
}

// Where the extension begins ('.' included), or npos: a dot after the
// first character, with a short extension behind it.
std::size_t extension_start(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kMaxExtensionBytes)
    return std::string_view::npos;
  return dot;
}

// A hexadecimal digit's value, or -1; bytes beyond ASCII are no digit.
int hex_value(char c) { return text::hex_digit_value(static_cast<unsigned char>(c)); }

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The value of parameter `key` ("filename=", "filename*=") of a
// Content-Disposition value, quoted or not; empty when absent.
std::string disposition_parameter(std::string_view cd, std::string_view key) {
  for (std::size_t p = 0; (p = cd.find(key, p)) != std::string_view::npos; p += key.size()) {
    if (p > 0 && cd[p - 1] != ';' && cd[p - 1] != ' ') continue;
    std::string_view v = cd.substr(p + key.size());
    if (!v.empty() && v.front() == '"') {
      v.remove_prefix(1);
      return std::string(v.substr(0, v.find('"')));
    }
    return std::string(v.substr(0, v.find(';')));
  }
  return {};
}

std::string last_path_segment(std::string_view url) {
  std::string_view path = url;
  if (const auto scheme = path.find("://"); scheme != std::string_view::npos) {
    path.remove_prefix(scheme + 3);
    const auto slash = path.find('/');
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  path = path.substr(0, path.find_first_of("?#"));
  const auto last = path.rfind('/');
  return percent_decode(last == std::string_view::npos ? path : path.substr(last + 1));
}

}  // namespace

std::string sanitize_file_name(std::string_view name, std::size_t max_bytes) {
  std::string clean;
  clean.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) continue;
    clean += c;
  }
  const std::size_t first = clean.find_first_not_of(". ");
  if (first == std::string::npos) return {};
  clean.erase(0, first);
  clean.erase(clean.find_last_not_of(' ') + 1);
  if (clean.size() <= max_bytes) return clean;

  const std::size_t dot = extension_start(clean);
  const bool keep_extension = dot != std::string::npos && clean.size() - dot < max_bytes;
  const std::string_view extension =
      keep_extension ? std::string_view(clean).substr(dot) : std::string_view();
  const std::string_view stem = std::string_view(clean).substr(0, clean.size() - extension.size());
  std::string cut(cut_on_character(stem, max_bytes - extension.size()));
  cut.erase(cut.find_last_not_of(' ') + 1);
  return cut + std::string(extension);
}

std::string suggested_file_name(const std::string& url, const std::string& content_disposition) {
  std::string name;
  const std::string extended = disposition_parameter(content_disposition, "filename*=");
  if (!extended.empty()) {
    // charset'language'value: the value is percent-encoded.
    const auto quote = extended.find("''");
    name = sanitize_file_name(
        percent_decode(quote == std::string::npos ? extended : extended.substr(quote + 2)));
  }
  if (name.empty())
    name = sanitize_file_name(disposition_parameter(content_disposition, "filename="));
  if (name.empty()) name = sanitize_file_name(last_path_segment(url));
  return name.empty() ? kFallbackFileName : name;
}

std::string numbered_file_name(std::string_view name, int n) {
  const std::size_t dot = extension_start(name);
  const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
}

std::string free_file_name(std::string_view name,
                           const std::function<bool(const std::string&)>& taken) {
  std::string candidate(name);
  for (int n = 1; taken(candidate); ++n) candidate = numbered_file_name(name, n);
  return candidate;
}

std::string temporary_name_pattern(std::string_view final_name) {
  const std::size_t room = kMaxFileNameBytes - kTemporaryPrefix.size() - kTemporaryTail.size();
  return std::string(kTemporaryPrefix) + std::string(cut_on_character(final_name, room)) +
         std::string(kTemporaryTail);
}

}  // namespace sonvela::actions
