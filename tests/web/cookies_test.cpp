// Collecting a response's cookies, merging cookie texts, and the proxy
// credentials header.

#include "web/cookies.h"

#include <gtest/gtest.h>

#include "text/base64.h"
#include "web/proxy_credentials.h"

namespace sonvela::web {
namespace {

TEST(CollectResponseCookies, NameValueOfEverySetCookieLine) {
  const struct {
    const char* name;
    const char* headers;
    const char* cookies;
  } cases[] = {
      {"two lines", "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2", "a=1; b=2"},
      {"other headers skipped", "Content-Type: text/html\r\nSet-Cookie: a=1; HttpOnly\r\nX: y",
       "a=1"},
      {"no Set-Cookie", "Content-Type: text/html\r\nContent-Length: 3", ""},
      {"empty response", "", ""},
      {"lower-case name not collected", "set-cookie: a=1\r\nSet-Cookie: b=2", "b=2"},
      {"no space after the colon not collected", "Set-Cookie:a=1", ""},
      {"value trimmed", "Set-Cookie:    a=1   ; path=/", "a=1"},
      // Without ";" the marker is removed wherever it stands, in any letter case.
      {"marker removed from a value without ;", "Set-Cookie: a=SET-COOKIE:x", "a=x"},
      {"empty value still takes a place", "Set-Cookie: ; path=/\r\nSet-Cookie: b=2", "; b=2"},
      {"one empty value alone gives nothing", "Set-Cookie: ; path=/", ""},
      {"a single byte value", "Set-Cookie: a", "a"},
      // Lines end at CR LF only: a bare LF leaves one line, whose markers all go.
      {"bare LF is no line end", "Set-Cookie: a=1\nSet-Cookie: b=2", "a=1\n b=2"},
  };
  for (const auto& c : cases) EXPECT_EQ(collect_response_cookies(c.headers), c.cookies) << c.name;
}

TEST(MergeCookies, ResponseFirstThenOldNamesItDidNotSet) {
  const struct {
    const char* old_cookies;
    const char* new_cookies;
    const char* merged;
  } cases[] = {
      {"a=1; c=3", "a=9;b=2", "a=9; b=2; c=3"},
      {"a=1", "a=deleted", ""},
      {"x=1;x=2", "", "x=1"},
      {"", "a=1;a=1", "a=1"},
      {"", "a=1;a=2", "a=1; a=2"},
      {"q=hello world", "", "q=helloworld"},
      {"", "", ""},
      {"a=1; b=deleted; c", "c=5", "c=5; a=1"},
      {"a=1;;b=2", "", "a=1; ; b=2"},       // an empty entry is kept as it is
      {" \xA1\xA1x=1", "y=2", "y=2; x=1"},  // both kinds of space go
      {"=deleted", "", ""},                 // an entry of 8 bytes is compared whole
      {"deleted", "", "deleted"},
      {"a=deleted=", "", "a=deleted="},
  };
  for (const auto& c : cases) {
    Text cookies = c.old_cookies;
    const Text result = merge_cookies(cookies, c.new_cookies);
    EXPECT_EQ(result, c.merged) << c.old_cookies << " + " << c.new_cookies;
    EXPECT_EQ(cookies, c.merged) << c.old_cookies << " + " << c.new_cookies;
  }
}

TEST(MergeCookies, SameVariableOnBothSides) {
  Text cookies = "a=1; a=2; b=3";
  merge_cookies(cookies, cookies);
  EXPECT_EQ(cookies, "a=1; a=2; b=3");
}

TEST(CookieName, BeforeTheFirstEqualsSignTrimmed) {
  EXPECT_EQ(cookie_name(" sid =a=b"), "sid");
  EXPECT_EQ(cookie_name("flag"), "flag");
  EXPECT_EQ(cookie_name(" flag "), "flag");
  EXPECT_EQ(cookie_name("=v"), "");
  EXPECT_TRUE(has_cookie_name({"a=1", "b=2"}, "b"));
  EXPECT_FALSE(has_cookie_name({"a=1", "b=2"}, "B"));
  EXPECT_FALSE(has_cookie_name({}, ""));
  EXPECT_TRUE(has_cookie_name({"=1"}, ""));
}

TEST(ProxyCredentials, BasicWithBase64OfUserColonPassword) {
  EXPECT_EQ(proxy_authorization_value("Aladdin", "open sesame"),
            "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_EQ(proxy_authorization_value("u", ""), "Basic dTo=");
  // Base64 of 1, 2 and 3 bytes ends in "==", "=" and no padding.
  EXPECT_EQ(text::base64_encode(Bytes{'u'}), "dQ==");
  EXPECT_EQ(text::base64_encode(Bytes{'u', ':'}), "dTo=");
  EXPECT_EQ(text::base64_encode(Bytes{'u', ':', 'p'}), "dTpw");
}

}  // namespace
}  // namespace sonvela::web
