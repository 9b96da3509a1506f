// Completing the header text with the default set, and splitting a line into
// name and value.

#include "web/header_lines.h"

#include <gtest/gtest.h>

namespace sonvela::web {
namespace {

// This is the URL given to complete_headers, and it reappears as the default Referer value.
const std::string kUrl = "http://h.test/p";
const std::string kAccept = "\r\nAccept: */*";
const std::string kReferer = "\r\nReferer: " + kUrl;
const std::string kLanguage = "\r\nAccept-Language: zh-cn";
const std::string kAgent = "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
const std::string kType = "\r\nContent-Type: application/x-www-form-urlencoded";

// Missing defaults are appended in a fixed order: Accept, Referer, Accept-Language, User-Agent.
// Method 1, the POST cases, also gets Content-Type unless that text is already present. For method
// 1, lower-case "content-type" is rewritten wherever it occurs.
TEST(CompleteHeaders, DefaultsAreAddedInOrderWhenMissing) {
  const struct {
    const char* name;
    std::string headers;
    int method;
    std::string completed;
  } cases[] = {
      {"empty GET", "", 0, "Accept: */*" + kReferer + kLanguage + kAgent},
      {"empty POST", "", 1, "Accept: */*" + kReferer + kLanguage + kAgent + kType},
      // The tests are case-sensitive substring searches, not name comparisons.
      {"lower-case accept", "accept: text/html", 0,
       "accept: text/html" + kAccept + kReferer + kLanguage + kAgent},
      {"X-Referer suppresses Referer", "X-Referer: r", 0,
       "X-Referer: r" + kAccept + kLanguage + kAgent},
      {"all present", "Accept: a\r\nReferer: r\r\nAccept-Language: l\r\nUser-Agent: u", 0,
       "Accept: a\r\nReferer: r\r\nAccept-Language: l\r\nUser-Agent: u"},
      {"content-type renamed for POST", "content-type: text/plain", 1,
       "Content-Type: text/plain" + kAccept + kReferer + kLanguage + kAgent},
      {"content-type kept for GET", "content-type: text/plain", 0,
       "content-type: text/plain" + kAccept + kReferer + kLanguage + kAgent},
      {"other case not renamed", "Content-type: text/plain", 1,
       "Content-type: text/plain" + kAccept + kReferer + kLanguage + kAgent + kType},
      {"every lower-case occurrence", "X-Note: content-type\r\ncontent-type: a", 1,
       "X-Note: Content-Type\r\nContent-Type: a" + kAccept + kReferer + kLanguage + kAgent},
      {"trailing CR LF kept", "X-A: 1\r\n", 0,
       "X-A: 1\r\n" + kAccept + kReferer + kLanguage + kAgent},
      // "A" here is the trail byte of a GBK character, so no "Accept:" begins there.
      {"match never starts on a trail byte",
       "X: \xB0"
       "Accept: 1",
       0,
       "X: \xB0"
       "Accept: 1" +
           kAccept + kReferer + kLanguage + kAgent},
      {"GBK lead before a real match",
       "X: \xB0\xA1"
       "Accept: 1",
       0,
       "X: \xB0\xA1"
       "Accept: 1" +
           kReferer + kLanguage + kAgent},
  };
  // Each case runs once through complete_headers. The expected std::string is wrapped in Text so
  // that both sides of the comparison are Text.
  for (const auto& c : cases)
    EXPECT_EQ(complete_headers(c.headers, kUrl, c.method), Text(c.completed)) << c.name;
}

// Each line is split at its first colon only, so a port inside a URL stays in the value. A line
// without a colon gives an empty name and an empty value. Spaces and the ideographic space A1 A1
// are trimmed from both parts, but tabs are not.
TEST(HeaderLine, NameAndValueAroundTheFirstColon) {
  const struct {
    const char* line;
    const char* name;
    const char* value;
  } cases[] = {
      {"Host: a.test", "Host", "a.test"},
      {"Origin: http://h.test:8080", "Origin", "http://h.test:8080"},
      {"POST /music/so/ HTTP/1.1", "", ""},
      {"  X-A  :  two words  ", "X-A", "two words"},
      {":v", "", "v"},
      {"N:", "N", ""},
      {"\tN: v\t", "\tN", "v\t"},          // tabs are not trimmed
      {"N: \xA1\xA1v\xA1\xA1", "N", "v"},  // the ideographic space is
      {"", "", ""},
  };
  // The name and the value are checked separately on the same line, the empty line included.
  for (const auto& c : cases) {
    EXPECT_EQ(header_name(c.line), c.name) << c.line;
    EXPECT_EQ(header_value(c.line), c.value) << c.line;
  }
}

}  // namespace
}  // namespace sonvela::web
