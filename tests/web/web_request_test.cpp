// web_request's sequence of operations on the request object, recorded by a
// fake object: which operations, with which arguments, in which order.

#include "web/web_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "recording_request_object.h"

namespace sonvela::web {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::RecordingRequestObject;

const char* const kUrl = "http://music.example.test/music/so/";
const std::string kUserAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// The search's header template, twelve lines.
const char* const kSearchTemplate =
    "POST /music/so/ HTTP/1.1\r\n"
    "Host: music.example.test\r\n"
    "Connection: keep-alive\r\n"
    "Content-Length: 42\r\n"
    "Accept: application/json, text/javascript, */*; q=0.01\r\n"
    "Origin: http://music.example.test\r\n"
    "X-Requested-With: XMLHttpRequest\r\n"
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/55.0.2883.87 Safari/537.36\r\n"
    "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
    "Referer: http://music.example.test/music/so/\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "Accept-Language: zh-CN,zh;q=0.8";

// Runs web_request on a recording object and returns what it recorded.
std::vector<std::string> record(WebRequestParams params, RecordingRequestObject& object) {
  params.request_object = &object;
  web_request(params, [] { return std::unique_ptr<HttpRequestObject>(); });
  return object.calls;
}

std::vector<std::string> record(const WebRequestParams& params) {
  RecordingRequestObject object;
  return record(params, object);
}

TEST(WebRequest, EmptyCallMakesTheWholeSequenceInOrder) {
  Text headers;
  WebRequestParams p{.url = kUrl, .headers = &headers};
  EXPECT_THAT(record(p), ElementsAre("SetTimeouts|15000|15000|15000|15000",
                                     std::string("Open|GET|") + kUrl + "|false", "Option|4|13056",
                                     "SetRequestHeader|Accept|*/*",
                                     std::string("SetRequestHeader|Referer|") + kUrl,
                                     "SetRequestHeader|Accept-Language|zh-cn",
                                     "SetRequestHeader|User-Agent|" + kUserAgent, "Send text|",
                                     "ResponseBody", "GetAllResponseHeaders", "Status"));
  EXPECT_EQ(headers.str(), std::string("Accept: */*\r\nReferer: ") + kUrl +
                               "\r\nAccept-Language: zh-cn\r\nUser-Agent: " + kUserAgent);
}

TEST(WebRequest, EveryOptionalStepStandsInItsPlace) {
  Text cookies = "sid=1";
  Text headers = "X-A: 1";
  WebRequestParams p{.url = kUrl,
                     .method = 1,
                     .body_text = "ignored",
                     .cookies = &cookies,
                     .headers = &headers,
                     .no_redirect = true,
                     .body_bytes = Bytes{'b'},
                     .proxy = "127.0.0.1:3128",
                     .timeout_seconds = 30,
                     .proxy_user = "user",
                     .proxy_password = "pass"};
  EXPECT_THAT(
      record(p),
      ElementsAre("SetTimeouts|30000|30000|30000|30000", "SetProxy|2|127.0.0.1:3128",
                  std::string("Open|POST|") + kUrl + "|false",
                  "SetRequestHeader|Proxy-Authorization|Basic dXNlcjpwYXNz", "Option|6|0",
                  "Option|4|13056", "SetRequestHeader|Cookie|sid=1", "SetRequestHeader|X-A|1",
                  "SetRequestHeader|Accept|*/*", std::string("SetRequestHeader|Referer|") + kUrl,
                  "SetRequestHeader|Accept-Language|zh-cn",
                  "SetRequestHeader|User-Agent|" + kUserAgent,
                  "SetRequestHeader|Content-Type|application/x-www-form-urlencoded", "Send bytes|b",
                  "ResponseBody", "GetAllResponseHeaders", "Status"));
}

TEST(WebRequest, MethodIndexPicksTheVerb) {
  const struct {
    int method;
    const char* verb;
  } cases[] = {{-1, "GET"},    {0, "GET"},    {1, "POST"},  {2, "HEAD"},    {3, "PUT"},
               {4, "OPTIONS"}, {5, "DELETE"}, {6, "TRACE"}, {7, "CONNECT"}, {8, "GET"}};
  for (const auto& c : cases) {
    const auto calls = record({.url = kUrl, .method = c.method});
    EXPECT_EQ(calls.at(1), std::string("Open|") + c.verb + "|" + kUrl + "|false") << c.method;
  }
}

TEST(WebRequest, TimeoutSecondsSetAllFourTimeouts) {
  const struct {
    int seconds;
    const char* call;  // nullptr: no SetTimeouts call
  } cases[] = {{0, "SetTimeouts|15000|15000|15000|15000"},
               {-5, "SetTimeouts|15000|15000|15000|15000"},
               {-2, "SetTimeouts|15000|15000|15000|15000"},
               {1, "SetTimeouts|1000|1000|1000|1000"},
               {30, "SetTimeouts|30000|30000|30000|30000"},
               // Milliseconds beyond an int are capped rather than overflowing.
               {2147484, "SetTimeouts|2147483000|2147483000|2147483000|2147483000"},
               {-1, nullptr}};
  for (const auto& c : cases) {
    const auto calls = record({.url = kUrl, .timeout_seconds = c.seconds});
    if (c.call)
      EXPECT_EQ(calls.front(), c.call) << c.seconds;
    else
      EXPECT_EQ(calls.front().rfind("Open|", 0), 0u) << c.seconds;
  }
}

TEST(WebRequest, SearchTemplatePassesUnchanged) {
  Text headers = kSearchTemplate;
  RecordingRequestObject object;
  record({.url = kUrl,
          .method = 1,
          .body_text = "input=x&filter=name&type=qq&page=1",
          .headers = &headers},
         object);
  EXPECT_EQ(headers, kSearchTemplate);
  // The request line has no ":" and so an empty name, which sets no header;
  // the Origin value keeps its colons; no Cookie header.
  EXPECT_THAT(
      object.headers_set(),
      ElementsAre("|", "Host|music.example.test", "Connection|keep-alive", "Content-Length|42",
                  "Accept|application/json, text/javascript, */*; q=0.01",
                  "Origin|http://music.example.test", "X-Requested-With|XMLHttpRequest",
                  "User-Agent|Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like "
                  "Gecko) Chrome/55.0.2883.87 Safari/537.36",
                  "Content-Type|application/x-www-form-urlencoded; charset=UTF-8",
                  "Referer|http://music.example.test/music/so/", "Accept-Encoding|gzip, deflate",
                  "Accept-Language|zh-CN,zh;q=0.8"));
  EXPECT_EQ(object.calls.at(object.calls.size() - 4),
            "Send text|input=x&filter=name&type=qq&page=1");
}

TEST(WebRequest, LowerCaseContentTypeIsRenamedOnlyForPost) {
  for (const int method : {0, 1}) {
    Text headers = "content-type: text/plain";
    RecordingRequestObject object;
    record({.url = kUrl, .method = method, .headers = &headers}, object);
    const auto set = object.headers_set();
    EXPECT_EQ(set.front(), method == 1 ? "Content-Type|text/plain" : "content-type|text/plain");
    EXPECT_EQ(std::count_if(set.begin(), set.end(),
                            [](const std::string& h) { return h.rfind("Content-Type|", 0) == 0; }),
              method == 1 ? 1 : 0);
  }
}

TEST(WebRequest, EmptyPiecesSetNoHeader) {
  Text headers = "X-A: 1\r\n\r\nX-B: 2\r\n";
  RecordingRequestObject object;
  record({.url = kUrl, .headers = &headers}, object);
  const auto set = object.headers_set();
  EXPECT_EQ(set.at(0), "X-A|1");
  EXPECT_EQ(set.at(1), "X-B|2");
  EXPECT_EQ(set.at(2), "Accept|*/*");
}

TEST(WebRequest, CookieHeaderOnlyWhenCookiesSupplied) {
  Text empty;
  EXPECT_EQ(record({.url = kUrl, .cookies = &empty}).at(3), "SetRequestHeader|Cookie|");
  for (const auto& call : record({.url = kUrl}))
    EXPECT_EQ(call.find("Cookie"), std::string::npos) << call;
}

TEST(WebRequest, BodyBytesWinOverBodyText) {
  const auto calls =
      record({.url = kUrl, .method = 1, .body_text = "text", .body_bytes = Bytes{'x'}});
  EXPECT_EQ(calls.at(calls.size() - 4), "Send bytes|x");
  const auto text_calls = record({.url = kUrl, .method = 1, .body_text = "text"});
  EXPECT_EQ(text_calls.at(text_calls.size() - 4), "Send text|text");
}

TEST(WebRequest, ProxyCredentialsNeedProxyUserAndAuthOne) {
  const struct {
    const char* proxy;
    const char* user;
    int auth;
    const char* header;  // nullptr: none
  } cases[] = {
      {"p:1", "u", 1, "Basic dTo="},  // left-out auth is 1; empty password is fine
      {"", "u", 1, nullptr},         {"p:1", "", 1, nullptr},
      {"p:1", "u", 0, nullptr},      {"p:1", "u", 2, nullptr},
  };
  for (const auto& c : cases) {
    WebRequestParams p{.url = kUrl, .proxy = c.proxy, .proxy_user = c.user, .proxy_auth = c.auth};
    const auto calls = record(p);
    const auto found = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
      return call.rfind("SetRequestHeader|Proxy-Authorization|", 0) == 0;
    });
    if (c.header) {
      ASSERT_NE(found, calls.end()) << c.proxy << "/" << c.user << "/" << c.auth;
      EXPECT_EQ(*found, std::string("SetRequestHeader|Proxy-Authorization|") + c.header);
      EXPECT_EQ(*(found - 1), std::string("Open|GET|") + kUrl + "|false");  // right after Open
    } else {
      EXPECT_EQ(found, calls.end()) << c.proxy << "/" << c.user << "/" << c.auth;
    }
  }
}

TEST(WebRequest, ProxyUserAndPasswordAreSentAsGbkBytes) {
  // "用户" and "密码" in GBK: the credentials are the bytes as they are.
  const Text user = "\xD3\xC3\xBB\xA7";
  const Text password = "\xC3\xDC\xC2\xEB";
  EXPECT_EQ(proxy_authorization_value(user, password), "Basic 08O7pzrD3MLr");
}

TEST(WebRequest, ResponseComesBackThroughTheOutParameters) {
  RecordingRequestObject object;
  object.response_body = Bytes{'o', 'k', 0, '!'};
  object.response_headers =
      "Content-Type: text/plain\r\nSet-Cookie: a=9; path=/\r\nSet-Cookie: b=2";
  object.status = 404;
  Text cookies = "a=1; c=3";
  Text response_cookies = "stale";
  Text response_headers;
  int status = -7;
  WebRequestParams p{.url = kUrl,
                     .cookies = &cookies,
                     .response_cookies = &response_cookies,
                     .response_headers = &response_headers,
                     .status = &status,
                     .request_object = &object};
  const Bytes body = web_request(p, [] { return std::unique_ptr<HttpRequestObject>(); });
  EXPECT_EQ(body, (Bytes{'o', 'k', 0, '!'}));
  EXPECT_EQ(response_headers, object.response_headers);
  EXPECT_EQ(status, 404);
  EXPECT_EQ(response_cookies, "a=9; b=2; c=3");
  EXPECT_EQ(cookies, "a=9; b=2; c=3");
}

TEST(WebRequest, CookieMergeFollowsCookiesAndAutoMerge) {
  const char* const set_cookie = "Set-Cookie: a=9; path=/";
  const struct {
    bool supply_cookies;
    bool auto_merge;
    const char* cookies_after;
    const char* response_cookies;
  } cases[] = {
      {true, true, "a=9; c=3", "a=9; c=3"},
      {true, false, "a=1; c=3", "a=9"},  // sent, left unchanged
      {false, true, nullptr, "a=9"},     // nothing to merge with
  };
  for (const auto& c : cases) {
    RecordingRequestObject object;
    object.response_headers = set_cookie;
    Text cookies = "a=1; c=3";
    Text response_cookies;
    WebRequestParams p{.url = kUrl,
                       .cookies = c.supply_cookies ? &cookies : nullptr,
                       .response_cookies = &response_cookies,
                       .request_object = &object,
                       .auto_merge_cookies = c.auto_merge};
    web_request(p, [] { return std::unique_ptr<HttpRequestObject>(); });
    if (c.cookies_after) {
      EXPECT_EQ(cookies, c.cookies_after);
    }
    EXPECT_EQ(response_cookies, c.response_cookies);
  }
}

TEST(WebRequest, NoResponseStillResetsResponseCookies) {
  RecordingRequestObject object;  // answers nothing: empty body, headers, status 0
  Text cookies = "q=hello world; x=deleted";
  Text response_cookies = "stale";
  int status = 99;
  WebRequestParams p{
      .url = kUrl, .cookies = &cookies, .response_cookies = &response_cookies, .status = &status};
  record(p, object);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(cookies, "q=helloworld");
  EXPECT_EQ(response_cookies, "q=helloworld");
}

TEST(WebRequest, ObjectThatCannotBeCreatedWritesNothing) {
  Text headers = "X-A: 1";
  Text cookies = "a=1";
  Text response_cookies = "rc";
  Text response_headers = "rh";
  int status = 7;
  int factory_calls = 0;
  WebRequestParams p{.url = kUrl,
                     .method = 1,
                     .cookies = &cookies,
                     .response_cookies = &response_cookies,
                     .headers = &headers,
                     .response_headers = &response_headers,
                     .status = &status};
  const Bytes body = web_request(p, [&] {
    ++factory_calls;
    return std::unique_ptr<HttpRequestObject>();
  });
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(factory_calls, 1);
  EXPECT_EQ(headers, "X-A: 1");
  EXPECT_EQ(cookies, "a=1");
  EXPECT_EQ(response_cookies, "rc");
  EXPECT_EQ(response_headers, "rh");
  EXPECT_EQ(status, 7);
}

TEST(WebRequest, CreatedObjectLivesForOneCall) {
  struct Logged : RecordingRequestObject {
    std::vector<std::string>* log = nullptr;
    ~Logged() override { *log = calls; }
  };
  std::vector<std::string> log;
  const Bytes body = web_request({.url = kUrl}, [&] {
    auto object = std::make_unique<Logged>();
    object->log = &log;
    object->response_body = Bytes{'m'};
    return std::unique_ptr<HttpRequestObject>(std::move(object));
  });
  EXPECT_EQ(body, Bytes{'m'});
  EXPECT_EQ(log.size(), 11u);  // the call went to the created object, which is gone now
}

TEST(WebRequest, SuppliedObjectNeedsNoFactory) {
  RecordingRequestObject supplied;
  int factory_calls = 0;
  web_request({.url = kUrl, .request_object = &supplied}, [&] {
    ++factory_calls;
    return std::unique_ptr<HttpRequestObject>();
  });
  EXPECT_EQ(factory_calls, 0);
  EXPECT_EQ(supplied.calls.size(), 11u);
}

}  // namespace
}  // namespace sonvela::web
