/*
 * Decides whether a request's Host header names this service and, if so, gives the base URL to
 * build links on. RequestHost keeps the allowed names normalized. base_url splits the header into
 * name and port, and accepts it when the name is a kept name or equals the connection's own
 * address. With no header, it falls back to the local socket address.
 */
#include "catalog/request_host.h"

#include "catalog/decimal_number.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace sonvela::catalog {
namespace {

constexpr std::size_t kMaxHostNameBytes = 253;
constexpr std::uint64_t kMaxPort = 65535;

// Lower-cases ASCII and drops one trailing dot, so "Example.COM." and "example.com" compare equal;
// a lone "." is kept.
std::string lower_without_final_dot(std::string_view name) {
  if (name.size() > 1 && name.back() == '.') name.remove_suffix(1);
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

struct HostParts {
  std::string name;  // without brackets
  bool bracketed = false;
};

// "name", "name:port", "[v6]" or "[v6]:port" with a port from 1 to 65535.
std::optional<HostParts> split_host(std::string_view text) {
  HostParts parts;
  std::string_view port;
  if (text.starts_with('[')) {
    // Brackets must hold an IPv6 literal that inet_pton accepts; anything after "]" must be ":"
    // and a non-empty port, so "[::1]x" and "[::1]:" are refused.
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parts.name = std::string(text.substr(1, close - 1));
    parts.bracketed = true;
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      if (port.empty()) return std::nullopt;
    }
    in6_addr address{};
    if (::inet_pton(AF_INET6, parts.name.c_str(), &address) != 1) return std::nullopt;
  } else {
    // Without brackets the name ends at the first colon, so "::1" leaves an empty name and is
    // refused.
    const size_t colon = text.find(':');
    parts.name = std::string(text.substr(0, colon));
    if (colon != std::string_view::npos) {
      port = text.substr(colon + 1);
      if (port.empty()) return std::nullopt;
    }
    if (!is_valid_host_name(parts.name)) return std::nullopt;
  }
  if (!port.empty()) {
    const auto number = read_saturating_decimal(port);
    // Port 0 and ports above 65535 are refused.
    if (!number || *number == 0 || *number > kMaxPort) return std::nullopt;
  }
  return parts;
}

// `name` read as an address equal to `local` (IPv4 also as IPv4-mapped IPv6).
bool names_address(const std::string& name, const sockaddr_storage& local) {
  in_addr v4{};
  in6_addr v6{};
  const bool is_v4 = ::inet_pton(AF_INET, name.c_str(), &v4) == 1;
  const bool is_v6 = !is_v4 && ::inet_pton(AF_INET6, name.c_str(), &v6) == 1;
  if (local.ss_family == AF_INET) {
    return is_v4 &&
           std::memcmp(&reinterpret_cast<const sockaddr_in&>(local).sin_addr, &v4, sizeof v4) == 0;
  }
  if (local.ss_family != AF_INET6) return false;
  const in6_addr& mine = reinterpret_cast<const sockaddr_in6&>(local).sin6_addr;
  if (is_v6) return std::memcmp(&mine, &v6, sizeof v6) == 0;
  return is_v4 && IN6_IS_ADDR_V4MAPPED(&mine) &&
         std::memcmp(mine.s6_addr + 12, &v4, sizeof v4) == 0;
}

std::string local_authority(const sockaddr_storage& local) {
  char text[INET6_ADDRSTRLEN] = {};
  if (local.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(local);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
  }
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(local);
  if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
    ::inet_ntop(AF_INET, v6.sin6_addr.s6_addr + 12, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v6.sin6_port));
  }
  ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
  return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6.sin6_port));
}

}  // namespace

bool is_valid_host_name(std::string_view name) {
  // Accepts 1 to 253 bytes of ASCII letters, digits, dots and hyphens, not starting with a dot or
  // hyphen.
  if (name.empty() || name.size() > kMaxHostNameBytes || name.front() == '.' || name.front() == '-')
    return false;
  return std::all_of(name.begin(), name.end(), is_name_char);
}

RequestHost::RequestHost(std::string listen_host, std::vector<std::string> names) {
  names_.push_back("localhost");
  names_.push_back(lower_without_final_dot(listen_host));
  for (const std::string& name : names) names_.push_back(lower_without_final_dot(name));
}

std::optional<std::string> RequestHost::base_url(std::optional<std::string_view> host_header,
                                                 const sockaddr_storage& local) const {
  if (!host_header) return "http://" + local_authority(local);
  const auto parts = split_host(*host_header);
  if (!parts) return std::nullopt;
  const std::string name = lower_without_final_dot(parts->name);
  const bool known = names_address(parts->name, local) ||
                     std::find(names_.begin(), names_.end(), name) != names_.end();
  if (!known) return std::nullopt;
  return "http://" + std::string(*host_header);
}

}  // namespace sonvela::catalog
