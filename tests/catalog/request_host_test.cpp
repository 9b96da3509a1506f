// Which Host headers are answered, for connections arriving at IPv4, IPv6
// and IPv4-mapped addresses, and the link base each gives.

#include "catalog/request_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

namespace sonvela::catalog {
namespace {

sockaddr_storage address(const char* text, int port) {
  sockaddr_storage local{};
  if (std::string_view(text).find(':') == std::string_view::npos) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(local);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, text, &v4.sin_addr);
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(local);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET6, text, &v6.sin6_addr);
  }
  return local;
}

TEST(RequestHost, AnswersKnownNamesAndTheAddressTheRequestCameTo) {
  const RequestHost host("0.0.0.0", {"music.home.arpa"});
  const struct {
    const char* local;
    std::optional<std::string> header;
    std::optional<std::string> base;
  } cases[] = {
      {"192.168.1.5", "192.168.1.5:8531", "http://192.168.1.5:8531"},
      {"192.168.1.5", "192.168.1.6:8531", std::nullopt},
      {"::ffff:192.168.1.5", "192.168.1.5:8531", "http://192.168.1.5:8531"},
      {"::ffff:192.168.1.5", "[::ffff:192.168.1.5]:8531", "http://[::ffff:192.168.1.5]:8531"},
      {"fd00::5", "[fd00::5]:8531", "http://[fd00::5]:8531"},
      {"fd00::5", "[FD00:0::5]", "http://[FD00:0::5]"},
      {"fd00::5", "[fd00::6]:8531", std::nullopt},
      {"fd00::5", "fd00::5", std::nullopt},  // an IPv6 address needs its brackets
      {"fd00::5", "[fd00::5", std::nullopt},
      {"fd00::5", "[fd00::5]x", std::nullopt},
      {"192.168.1.5", "music.home.arpa", "http://music.home.arpa"},
      {"192.168.1.5", "MUSIC.home.arpa.:80", "http://MUSIC.home.arpa.:80"},
      {"192.168.1.5", "0.0.0.0:8531", "http://0.0.0.0:8531"},  // the listen address itself
      {"192.168.1.5", "music.home.arpa.evil", std::nullopt},
      {"192.168.1.5", "", std::nullopt},
      {"192.168.1.5", "a b", std::nullopt},
      {"192.168.1.5", "-x", std::nullopt},
      // HTTP/1.0 without a Host: the address the request came to.
      {"192.168.1.5", std::nullopt, "http://192.168.1.5:8531"},
      {"fd00::5", std::nullopt, "http://[fd00::5]:8531"},
      {"::ffff:192.168.1.5", std::nullopt, "http://192.168.1.5:8531"},
  };
  // base_url returns nullopt for a Host that names neither the local address, nor the listen
  // address, nor a known name. A mapped address accepts both its IPv4 form and its bracketed IPv6
  // form.
  for (const auto& c : cases) {
    const auto base = host.base_url(c.header, address(c.local, 8531));
    EXPECT_EQ(base, c.base) << c.local << " " << c.header.value_or("(none)");
  }
}

TEST(RequestHost, HostNameOptionTakesDnsNamesAndAddresses) {
  // Accepted: single labels, dotted names, labels with inner hyphens, and IPv4 literals. Rejected:
  // empty text, a leading hyphen or dot, a space, a port, non-ASCII letters, a bracketed IPv6
  // address, and a name of 254 characters.
  for (const char* good : {"music.home.arpa", "nas", "192.168.1.5", "a-b.example"}) {
    EXPECT_TRUE(is_valid_host_name(good)) << good;
  }
  const std::string too_long(254, 'a');
  for (const char* bad :
       {"", "-nas", ".nas", "a b", "nas:80", "évian", "[::1]", too_long.c_str()}) {
    EXPECT_FALSE(is_valid_host_name(bad)) << bad;
  }
}

}  // namespace
}  // namespace sonvela::catalog
