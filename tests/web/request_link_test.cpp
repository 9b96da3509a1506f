#include "web/request_link.h"

#include <gtest/gtest.h>

using namespace sonvela;
using namespace sonvela::web;

TEST(RequestLink, EscapesWhatARequestLineCannotCarryAndNothingElse) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"http://h/media/7", "http://h/media/7"},
      {"http://h/a b.mp3", "http://h/a%20b.mp3"},
      {"http://h/\xE4\xB8\xAD\xE6\x96\x87.mp3?q=\xE4\xB8\xAD",
       "http://h/%E4%B8%AD%E6%96%87.mp3?q=%E4%B8%AD"},
      {"http://h/ctl\x01x\x7Fy\tz", "http://h/ctl%01x%7Fy%09z"},
      {"http://h/a\"b<c>d{e}|f^g`h\\i", "http://h/a%22b%3Cc%3Ed%7Be%7D%7Cf%5Eg%60h%5Ci"},
      // Reserved characters and escapes already made stay; a stray "%" does not.
      {"http://u:p@h:80/p[1]~!$&'()*+,;=:@/%e4%B8?a=1&b=%",
       "http://u:p@h:80/p[1]~!$&'()*+,;=:@/%e4%B8?a=1&b=%25"},
      {"http://h/a%2", "http://h/a%252"},
      {"http://h/a%20b", "http://h/a%20b"},
      {"http://h/x#part two", "http://h/x"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(request_link_from_utf8(c.in), c.out) << c.in;
    EXPECT_EQ(request_link_from_utf8(c.out), c.out) << "not stable: " << c.out;
  }
  // A GBK link: its characters go as UTF-8.
  EXPECT_EQ(request_link(Text("http://h/\xD6\xD0\xCE\xC4 1.mp3")),
            "http://h/%E4%B8%AD%E6%96%87%201.mp3");
}

TEST(RequestLink, OnlyHttpAndHttps) {
  for (const char* yes : {"http://h/a", "HTTPS://h/a", "Http://h"})
    EXPECT_TRUE(is_web_link(yes)) << yes;
  for (const char* no :
       {"", "http:/h", "ftp://h/a", "file:///etc/passwd", " http://h", "httpx://h", "javascript:x"})
    EXPECT_FALSE(is_web_link(no)) << no;
}
