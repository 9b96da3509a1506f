// How request headers are turned into libcurl's header lists.

#include "web/wire_headers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "web/response_header_lines.h"

namespace sonvela::web {
namespace {

using ::testing::ElementsAre;

TEST(WireHeaders, RefusesWhatWouldSplitIntoExtraLines) {
  const struct {
    const char* name;
    const char* value;
    bool accepted;
  } cases[] = {
      {"X-A", "1", true},
      {"X-A", "", true},
      {"X-A", "a\tb \xB0\xA1", true},  // tabs and GBK bytes inside a value are fine
      {"", "v", false},
      {"Bad Name", "v", false},
      {"X:A", "v", false},
      {"\xB0\xA1", "v", false},
      {"X-A", "1\r\nX-Injected: 1", false},
      {"X-A", "1\nX-Injected: 1", false},
      {"X-A", "1\rX-Injected: 1", false},
  };
  for (const auto& c : cases) {
    WireHeaders headers;
    EXPECT_EQ(headers.set(c.name, c.value), c.accepted) << c.name << "|" << c.value;
    EXPECT_EQ(headers.lines().server.size(), c.accepted ? 3u : 2u) << c.name << "|" << c.value;
  }
}

TEST(WireHeaders, MapsManagedHeadersOntoLibcurl) {
  WireHeaders headers;
  headers.set("Host", "music.example.test");
  headers.set("Content-Length", "42");
  headers.set("Accept-Encoding", "gzip, deflate");
  headers.set("Proxy-Authorization", "Basic dTo=");
  headers.set("Cookie", "");
  headers.set("cookie", "a=1");  // same name: replaces the value in place
  headers.set("Content-Type", "text/plain");
  const auto lines = headers.lines();
  EXPECT_THAT(lines.server, ElementsAre("Host: music.example.test", "Cookie: a=1",
                                        "Content-Type: text/plain", "Expect:"));
  EXPECT_THAT(lines.proxy, ElementsAre("Proxy-Authorization: Basic dTo="));
  EXPECT_TRUE(lines.has_accept_encoding);
  EXPECT_EQ(lines.accept_encoding, "gzip, deflate");
}

TEST(WireHeaders, EmptyValueIsSentEmptyAndLibcurlAddsNoneOfItsOwn) {
  WireHeaders headers;
  headers.set("Cookie", "");
  headers.set("Accept-Encoding", "");
  headers.set("Expect", "100-continue");
  const auto lines = headers.lines();
  EXPECT_THAT(lines.server, ElementsAre("Cookie;", "Expect: 100-continue", "Content-Type:"));
  EXPECT_FALSE(lines.has_accept_encoding);
}

TEST(ResponseHeaderLines, FinalResponseOnlyWithoutStatusLine) {
  ResponseHeaderLines lines;
  for (const char* raw : {"HTTP/1.1 302 Found\r\n", "Location: /b\r\n", "Set-Cookie: r=1\r\n",
                          "\r\n", "HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n",
                          "Set-Cookie: a=1\r\n", "X-Bare-LF: 1\n", "\r\n"})
    lines.add(raw);
  EXPECT_EQ(lines.text(), "Content-Type: text/plain\r\nSet-Cookie: a=1\r\nX-Bare-LF: 1");
  lines.add(std::string_view("\0X: 1\r\n", 7));  // a line cut to nothing at its NUL adds nothing
  EXPECT_EQ(lines.text(), "Content-Type: text/plain\r\nSet-Cookie: a=1\r\nX-Bare-LF: 1");
}

}  // namespace
}  // namespace sonvela::web
