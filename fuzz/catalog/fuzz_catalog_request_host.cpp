// Arbitrary Host headers against a loopback connection: an answered one
// yields a link base that is "http://" and the header itself, which then
// holds no character that could break out of a link or a JSON string.

#include "catalog/request_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const sonvela::catalog::RequestHost host("127.0.0.1", {"music.home.arpa"});
  sockaddr_storage local{};
  auto& v4 = reinterpret_cast<sockaddr_in&>(local);
  v4.sin_family = AF_INET;
  v4.sin_port = htons(8531);
  v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string_view header(reinterpret_cast<const char*>(data), size);
  const auto base = host.base_url(header, local);
  if (!base) return 0;
  if (*base != "http://" + std::string(header)) std::abort();
  for (const char c : header) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' || c == '[' ||
                         c == ']';
    if (!allowed) std::abort();
  }
  return 0;
}
