// web_request end to end, over the wire, against servers on 127.0.0.1.

#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <mutex>

#include "loopback_servers.h"
#include "web/web_request.h"

namespace sonvela::web {

void PrintTo(TransportError error, std::ostream* out) { *out << transport_error_name(error); }

namespace {

using testing::LoopbackHttpServer;
using testing::LoopbackProxy;
using testing::ScriptedServer;
using testing::ScriptPace;

// The body cap, written out: 64 MiB.
constexpr size_t kBodyCapBytes = 64 * 1024 * 1024;

std::string as_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

// What the server saw of the last request.
struct Seen {
  std::mutex mutex;
  std::string method;
  std::string body;
  httplib::Headers headers;
  int requests = 0;

  void record(const httplib::Request& req) {
    std::lock_guard lock(mutex);
    method = req.method;
    body = req.body;
    headers = req.headers;
    ++requests;
  }
  std::string header(const std::string& name) {
    std::lock_guard lock(mutex);
    const auto it = headers.find(name);
    return it == headers.end() ? "<none>" : it->second;
  }
  size_t count(const std::string& name) {
    std::lock_guard lock(mutex);
    return headers.count(name);
  }
};

class WebRequestWire : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = http_.server();
    s.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      seen_.record(req);
      res.set_content(req.body, "text/plain");
    });
    s.Get("/json", [this](const httplib::Request& req, httplib::Response& res) {
      seen_.record(req);
      res.set_content(json_, "application/json");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such page", "text/plain");
    });
    s.Get("/old", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "moved=1");
      res.set_redirect("/new", 302);
      res.set_content("moved", "text/plain");
    });
    s.Get("/new", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("new place", "text/plain");
    });
    s.Get("/cookies", [this](const httplib::Request& req, httplib::Response& res) {
      seen_.record(req);
      res.set_header("Set-Cookie", "a=1; Path=/; HttpOnly");
      res.set_header("Set-Cookie", "b=2");
      res.set_content("ok", "text/plain");
    });
    s.Get("/headers", [this](const httplib::Request& req, httplib::Response& res) {
      seen_.record(req);
      res.set_content("ok", "text/plain");
    });
    // A body 64 KiB beyond the limit, made on the fly: byte i is i % 251.
    s.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
      res.status = 203;
      res.set_content_provider(kBodyCapBytes + 65536, "application/octet-stream",
                               [](size_t offset, size_t length, httplib::DataSink& sink) {
                                 std::string chunk(std::min<size_t>(length, 1 << 16), '\0');
                                 for (size_t i = 0; i < chunk.size(); ++i)
                                   chunk[i] = static_cast<char>((offset + i) % 251);
                                 return sink.write(chunk.data(), chunk.size());
                               });
    });
    http_.start();
  }

  LoopbackHttpServer http_;
  Seen seen_;
  std::string json_ = std::string(2000, 'j');
};

std::string search_template(const std::string& host) {
  return "POST /music/so/ HTTP/1.1\r\n"
         "Host: " +
         host +
         "\r\n"
         "Connection: keep-alive\r\n"
         "Content-Length: 42\r\n"
         "Accept: application/json, text/javascript, */*; q=0.01\r\n"
         "Origin: http://" +
         host +
         "\r\n"
         "X-Requested-With: XMLHttpRequest\r\n"
         "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/55.0.2883.87 Safari/537.36\r\n"
         "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
         "Referer: http://" +
         host +
         "/music/so/\r\n"
         "Accept-Encoding: gzip, deflate\r\n"
         "Accept-Language: zh-CN,zh;q=0.8";
}

TEST_F(WebRequestWire, SearchPostArrivesWholeWhateverContentLengthSays) {
  // Shorter than, equal to and longer than the template's fixed 42.
  for (const size_t length : {10u, 42u, 300u}) {
    const std::string body = "input=" + std::string(length - 6, 'k');
    Text headers = search_template("music.example.test");
    const Bytes result = web_request(http_.url("/echo"), 1, body, &headers);
    EXPECT_EQ(as_string(result), body);
    EXPECT_EQ(seen_.body, body);
    EXPECT_EQ(seen_.header("Content-Length"), std::to_string(length));
    EXPECT_EQ(seen_.count("Content-Length"), 1u);
    EXPECT_EQ(headers, Text(search_template("music.example.test")));
  }
  // The caller's headers reach the server as given; the request line is no header.
  EXPECT_EQ(seen_.header("Host"), "music.example.test");
  EXPECT_EQ(seen_.header("Connection"), "keep-alive");
  EXPECT_EQ(seen_.header("Origin"), "http://music.example.test");
  EXPECT_EQ(seen_.header("X-Requested-With"), "XMLHttpRequest");
  EXPECT_EQ(seen_.header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
  EXPECT_EQ(seen_.header("Accept-Language"), "zh-CN,zh;q=0.8");
  EXPECT_EQ(seen_.header("Accept-Encoding"), "gzip, deflate");
  EXPECT_EQ(seen_.count("Expect"), 0u);
  for (const auto& [name, value] : seen_.headers)
    EXPECT_EQ(name.find("POST"), std::string::npos) << name;
}

TEST_F(WebRequestWire, CompressedBodyComesBackDecoded) {
  Text headers = "Accept-Encoding: gzip, deflate";
  Text response_headers;
  WebRequestParams p{
      .url = http_.url("/json"), .headers = &headers, .response_headers = &response_headers};
  const Bytes result = web_request(p);
  EXPECT_NE(response_headers.view().find("Content-Encoding: gzip"), std::string_view::npos)
      << response_headers.str();
  EXPECT_EQ(as_string(result), json_);
}

TEST_F(WebRequestWire, DefaultHeadersGoOut) {
  web_request({.url = http_.url("/echo"), .method = 1, .body_text = "x=1"});
  EXPECT_EQ(seen_.header("Accept"), "*/*");
  EXPECT_EQ(seen_.header("Referer"), http_.url("/echo"));
  EXPECT_EQ(seen_.header("Accept-Language"), "zh-cn");
  EXPECT_EQ(seen_.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
  EXPECT_EQ(seen_.header("Content-Type"), "application/x-www-form-urlencoded");
}

const char* const kOkResponse = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

TEST_F(WebRequestWire, VerbByIndex) {
  const struct {
    int method;
    const char* request_line;
    const char* body;
  } cases[] = {{-1, "GET / HTTP/1.1", ""},     {0, "GET / HTTP/1.1", ""},
               {1, "POST / HTTP/1.1", "b"},    {3, "PUT / HTTP/1.1", "b"},
               {4, "OPTIONS / HTTP/1.1", "b"}, {5, "DELETE / HTTP/1.1", "b"},
               {6, "TRACE / HTTP/1.1", ""},    {8, "GET / HTTP/1.1", ""}};
  for (const auto& c : cases) {
    ScriptedServer server(kOkResponse);
    const Bytes result =
        web_request({.url = server.url("/"), .method = c.method, .body_text = c.body});
    EXPECT_EQ(as_string(result), "ok") << c.method;
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u) << c.method;
    EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), c.request_line) << c.method;
    EXPECT_EQ(requests[0].substr(requests[0].find("\r\n\r\n") + 4), c.body) << c.method;
  }
  ScriptedServer server(kOkResponse);
  int status = 0;
  const Bytes head = web_request({.url = server.url("/"), .method = 2, .status = &status});
  EXPECT_TRUE(head.empty());
  EXPECT_EQ(status, 200);
  EXPECT_EQ(server.requests().at(0).rfind("HEAD / HTTP/1.1\r\n", 0), 0u);
}

TEST_F(WebRequestWire, ErrorStatusReturnsItsBody) {
  int status = 0;
  const Bytes result = web_request({.url = http_.url("/missing"), .status = &status});
  EXPECT_EQ(as_string(result), "no such page");
  EXPECT_EQ(status, 404);
}

TEST_F(WebRequestWire, RedirectFollowedUnlessNoRedirect) {
  int status = 0;
  Text response_headers;
  Text response_cookies;
  Bytes result = web_request({.url = http_.url("/old"),
                              .response_cookies = &response_cookies,
                              .response_headers = &response_headers,
                              .status = &status});
  EXPECT_EQ(as_string(result), "new place");
  EXPECT_EQ(status, 200);
  // Only the final response's headers.
  EXPECT_EQ(response_headers.view().find("Location"), std::string_view::npos)
      << response_headers.str();
  EXPECT_EQ(response_cookies, "");

  result = web_request({.url = http_.url("/old"),
                        .response_cookies = &response_cookies,
                        .response_headers = &response_headers,
                        .status = &status,
                        .no_redirect = true});
  EXPECT_EQ(as_string(result), "moved");
  EXPECT_EQ(status, 302);
  EXPECT_NE(response_headers.view().find("Location: /new"), std::string_view::npos)
      << response_headers.str();
  EXPECT_EQ(response_headers.view().find("HTTP/1.1"), std::string_view::npos)
      << "status line left out";
  EXPECT_EQ(response_cookies, "moved=1");
}

TEST_F(WebRequestWire, SetCookieLinesAreCollectedAndMerged) {
  Text response_cookies;
  web_request({.url = http_.url("/cookies"), .response_cookies = &response_cookies});
  EXPECT_EQ(response_cookies, "a=1; b=2");
  EXPECT_EQ(seen_.count("Cookie"), 0u);

  Text cookies = "a=0; c=3";
  web_request(
      {.url = http_.url("/cookies"), .cookies = &cookies, .response_cookies = &response_cookies});
  EXPECT_EQ(seen_.header("Cookie"), "a=0; c=3");
  EXPECT_EQ(cookies, "a=1; b=2; c=3");
  EXPECT_EQ(response_cookies, "a=1; b=2; c=3");
}

TEST_F(WebRequestWire, EmptyCookiesGoOutAsAnEmptyCookieHeader) {
  ScriptedServer server(kOkResponse);
  Text empty;
  web_request({.url = server.url("/"), .cookies = &empty});
  web_request({.url = server.url("/")});
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].find("\r\nCookie:\r\n"), std::string::npos) << requests[0];
  EXPECT_EQ(requests[1].find("Cookie"), std::string::npos) << requests[1];
}

TEST_F(WebRequestWire, HeaderValuesCannotInjectHeaders) {
  Text cookies = "a=1\r\nX-Injected: 1";
  Text headers = "X-Note: 1\nX-Injected: 2\r\nX-Plain: ok";
  int status = 0;
  web_request(
      {.url = http_.url("/headers"), .cookies = &cookies, .headers = &headers, .status = &status});
  EXPECT_EQ(status, 200);  // the request still goes out, without the refused headers
  EXPECT_EQ(seen_.count("X-Injected"), 0u);
  EXPECT_EQ(seen_.count("Cookie"), 0u);
  EXPECT_EQ(seen_.count("X-Note"), 0u);
  EXPECT_EQ(seen_.header("X-Plain"), "ok");
}

TEST_F(WebRequestWire, RefusedPortGivesTheEmptyResult) {
  int status = -1;
  Text response_headers = "stale";
  Text response_cookies = "stale";
  const Bytes result =
      web_request({.url = "http://127.0.0.1:" + std::to_string(testing::refused_port()) + "/",
                   .response_cookies = &response_cookies,
                   .response_headers = &response_headers,
                   .status = &status});
  EXPECT_TRUE(result.empty());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(response_headers, "");
  EXPECT_EQ(response_cookies, "");
}

// A test-time timeout for every phase, set on a supplied request object so
// that a stalled server costs a fraction of a second.
constexpr int kShortTimeoutMs = 200;

// web_request through a fresh object with the short timeouts; the call's own
// timeout parameter (-1) leaves them as they are.
Bytes short_request(const std::string& url, int& status, Text& response_headers,
                    TransportError& error, Text* headers = nullptr) {
  auto object = CurlRequestObject::create();
  object->SetTimeouts(kShortTimeoutMs, kShortTimeoutMs, kShortTimeoutMs, kShortTimeoutMs);
  return web_request({.url = url,
                      .headers = headers,
                      .response_headers = &response_headers,
                      .status = &status,
                      .timeout_seconds = -1,
                      .request_object = object.get(),
                      .transport_error = &error});
}

// `mib` MiB of zeros, gzip-compressed to about a thousandth of that.
std::string gzip_bomb(int mib) {
  const int kBombMib = mib;
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  const std::string zeros(1 << 20, '\0');
  std::string out;
  char buf[1 << 16];
  for (int mib = 0; mib < kBombMib; ++mib) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    const int flush = mib == kBombMib - 1 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

// Every way a request can end without a usable response, told apart; a
// response of any status is no transport failure.
TEST_F(WebRequestWire, TransportFailuresAreToldApart) {
  const std::string part = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part";
  const struct {
    const char* name;
    std::string script;
    ScriptPace pace;
    TransportError error;
  } cases[] = {
      {"silent before the headers", "", {}, TransportError::timed_out},
      {"silent after the headers", part, {}, TransportError::timed_out},
      {"a byte now and then",
       std::string(kOkResponse) + std::string(200, 'x'),
       {.byte_interval_ms = 20},
       TransportError::timed_out},
      {"closed without an answer", "", {.close_after = true}, TransportError::connection_closed},
      {"closed inside the body", part, {.close_after = true}, TransportError::connection_closed},
      {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", {.close_after = true}, TransportError::unreadable},
      {"a body that is not gzip",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 8\r\n\r\nnot gzip",
       {},
       TransportError::unreadable},
      {"a whole answer", kOkResponse, {}, TransportError::none},
      {"an error page",
       "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\nfail",
       {},
       TransportError::none},
  };
  for (const auto& c : cases) {
    ScriptedServer server(c.script, c.pace);
    int status = -1;
    Text response_headers = "stale";
    TransportError error = TransportError::cannot_connect;
    Text headers = "Accept-Encoding: gzip";
    const Bytes body = short_request(server.url("/"), status, response_headers, error, &headers);
    EXPECT_EQ(error, c.error) << c.name;
    if (c.error == TransportError::none) {
      EXPECT_NE(status, 0) << c.name;
      EXPECT_FALSE(body.empty()) << c.name;
    } else {
      EXPECT_EQ(status, 0) << c.name;
      EXPECT_TRUE(body.empty()) << c.name;
      EXPECT_EQ(response_headers, "") << c.name;
    }
  }

  // No connection at all: nobody listening, or nobody answering the connect.
  int status = -1;
  Text response_headers;
  TransportError error = TransportError::none;
  short_request("http://127.0.0.1:" + std::to_string(testing::refused_port()) + "/", status,
                response_headers, error);
  EXPECT_EQ(error, TransportError::cannot_connect);
  testing::UnansweredPort unanswered;
  short_request("http://127.0.0.1:" + std::to_string(unanswered.port()) + "/", status,
                response_headers, error);
  EXPECT_EQ(error, TransportError::timed_out);
  EXPECT_EQ(status, 0);
}

// A gzip body that inflates past the cap ends there like a plain one: the
// cap counts the bytes after decoding. (A cap of 1 MiB on the object keeps
// the test quick; the same check guards the 64 MiB one.)
TEST_F(WebRequestWire, GzipBombStopsAtTheCap) {
  constexpr std::size_t kSmallCap = 1 << 20;
  const std::string bomb = gzip_bomb(3);
  ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                        std::to_string(bomb.size()) + "\r\n\r\n" + bomb);
  Text headers = "Accept-Encoding: gzip";
  int status = 0;
  TransportError error = TransportError::none;
  auto object = CurlRequestObject::create();
  object->set_max_body_bytes(kSmallCap);
  const Bytes body = web_request({.url = server.url("/"),
                                  .headers = &headers,
                                  .status = &status,
                                  .request_object = object.get(),
                                  .transport_error = &error});
  EXPECT_EQ(body.size(), kSmallCap);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(error, TransportError::too_large);
}

TEST_F(WebRequestWire, ProxyReceivesBasicCredentials) {
  LoopbackProxy proxy;
  const std::string proxy_address = "127.0.0.1:" + std::to_string(proxy.port());
  int status = 0;
  const Bytes result = web_request({.url = http_.url("/headers"),
                                    .status = &status,
                                    .proxy = proxy_address,
                                    .proxy_user = "user",
                                    .proxy_password = "pa:ss"});
  EXPECT_EQ(as_string(result), "ok");
  EXPECT_EQ(status, 200);
  web_request({.url = http_.url("/headers"),
               .proxy = proxy_address,
               .proxy_user = "user",
               .proxy_auth = 0});
  const auto heads = proxy.received_heads();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_NE(heads[0].find("\r\nProxy-Authorization: Basic dXNlcjpwYTpzcw==\r\n"), std::string::npos)
      << heads[0];
  EXPECT_EQ(heads[1].find("Proxy-Authorization"), std::string::npos) << heads[1];
  EXPECT_EQ(seen_.requests, 2);  // both went on to the server
}

TEST_F(WebRequestWire, BodyBeyondTheLimitIsCutThere) {
  int status = 0;
  TransportError error = TransportError::none;
  const Bytes result =
      web_request({.url = http_.url("/huge"), .status = &status, .transport_error = &error});
  ASSERT_EQ(result.size(), kBodyCapBytes);
  EXPECT_EQ(result[12345], 12345 % 251);
  EXPECT_EQ(result[kBodyCapBytes - 1], (kBodyCapBytes - 1) % 251);
  EXPECT_EQ(status, 203);
  EXPECT_EQ(error, TransportError::too_large);
}

TEST_F(WebRequestWire, RejectedUrlGivesTheEmptyResult) {
  const std::string base = http_.url("/headers");
  for (const std::string& url :
       {std::string(), std::string("not a url"), std::string("http://exa mple.test/"),
        std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/"),
        std::string("http://[::1"), base + "\r\nX-Injected: 1", base + "\n"}) {
    int status = -1;
    Text response_headers = "stale";
    const Bytes result =
        web_request({.url = url, .response_headers = &response_headers, .status = &status});
    EXPECT_TRUE(result.empty()) << url;
    EXPECT_EQ(status, 0) << url;
    EXPECT_EQ(response_headers, "") << url;
  }
  EXPECT_EQ(seen_.requests, 0);
}

}  // namespace
}  // namespace sonvela::web
