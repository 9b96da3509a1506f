// The libcurl request object on its own, over the wire.

#include "web/curl_request_object.h"

#include <gtest/gtest.h>

#include <mutex>

#include "loopback_servers.h"
#include "web/web_request.h"

namespace sonvela::web {
namespace {

using testing::LoopbackHttpServer;
using testing::ScriptedServer;
using testing::SelfSignedCertificate;

// Copies a response body's raw bytes into a std::string so EXPECT_EQ can compare it with a string
// literal.
std::string as_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Holds every request a loopback handler receives. The handler runs on the server's thread, so add
// and size both take the mutex. The tests read `seen` directly only after size shows the requests
// have arrived.
struct Requests {
  std::mutex mutex;
  std::vector<httplib::Request> seen;
  void add(const httplib::Request& req) {
    std::lock_guard lock(mutex);
    seen.push_back(req);
  }
  size_t size() {
    std::lock_guard lock(mutex);
    return seen.size();
  }
};

// Installs a GET handler on "/" that records each request and answers "hello" as text/plain, then
// starts the server. The handler keeps `requests` by reference, so each test declares it before
// the server; the server is then destroyed, and stopped, first.
LoopbackHttpServer& with_recording_handler(LoopbackHttpServer& http, Requests& requests) {
  http.server().Get("/", [&requests](const httplib::Request& req, httplib::Response& res) {
    requests.add(req);
    res.set_content("hello", "text/plain");
  });
  http.start();
  return http;
}

TEST(CurlRequestObject, HeaderTextIsTheFinalResponsesLinesJoinedByCrLf) {
  // The interim 100 Continue comes first. The expected header text holds only the final response's
  // header lines, with no status line and no closing blank line.
  ScriptedServer server(
      "HTTP/1.1 100 Continue\r\n\r\n"
      "HTTP/1.1 200 OK\r\nA: 1\r\nSet-Cookie: x=1; Path=/\r\nContent-Length: 2\r\n\r\nok");
  auto object = CurlRequestObject::create();
  ASSERT_NE(object, nullptr);
  // The third argument false asks for a synchronous request, so the status and body can be read as
  // soon as Send returns.
  object->Open("GET", server.url("/"), false);
  object->Send(Text());
  EXPECT_EQ(object->GetAllResponseHeaders(),
            "A: 1\r\nSet-Cookie: x=1; Path=/\r\nContent-Length: 2");
  EXPECT_EQ(object->Status(), 200);
  EXPECT_EQ(as_string(object->ResponseBody()), "ok");
  // Reads can be repeated.
  EXPECT_EQ(as_string(object->ResponseBody()), "ok");
}

TEST(CurlRequestObject, CertificateErrorsStopTheRequestUnlessOption4SaysSo) {
  SelfSignedCertificate certificate;
  LoopbackHttpServer https(std::make_unique<httplib::SSLServer>(certificate.cert, certificate.key));
  ASSERT_TRUE(https.server().is_valid());
  https.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secret", "text/plain");
  });
  https.start();
  const std::string url = "https://127.0.0.1:" + std::to_string(https.port()) + "/";

  const struct {
    bool set_option;
    int flags;
    int status;
  } cases[] = {{false, 0, 0}, {true, kSslIgnoreCertCnInvalid, 0}, {true, kSslIgnoreAll, 200}};
  for (const auto& c : cases) {
    auto object = CurlRequestObject::create();
    object->Open("GET", url, false);
    if (c.set_option) object->Option(kOptionSslErrorIgnoreFlags, c.flags);
    object->Send(Text());
    EXPECT_EQ(object->Status(), c.status) << c.flags;
    // A stopped request leaves status 0 and an empty body.
    EXPECT_EQ(as_string(object->ResponseBody()), c.status ? "secret" : "") << c.flags;
  }
  // web_request always sets the option.
  EXPECT_EQ(as_string(web_request(url)), "secret");
}

TEST(CurlRequestObject, SuppliedObjectKeepsItsConnectionAcrossCalls) {
  Requests requests;
  LoopbackHttpServer http;
  with_recording_handler(http, requests);
  auto object = CurlRequestObject::create();
  // Both calls go through web_request with the same supplied object. Matching remote ports on the
  // server side show that the second request reused the first TCP connection within the server's
  // one-second keep-alive.
  for (int i = 0; i < 2; ++i) {
    int status = 0;
    const Bytes body =
        web_request({.url = http.url("/"), .status = &status, .request_object = object.get()});
    EXPECT_EQ(as_string(body), "hello");
    EXPECT_EQ(status, 200);
  }
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests.seen[0].remote_port,
            requests.seen[1].remote_port);  // one connection, kept alive
}

TEST(CurlRequestObject, NothingIsSentWithoutAProperOpen) {
  Requests requests;
  LoopbackHttpServer http;
  with_recording_handler(http, requests);
  const struct {
    const char* name;
    const char* verb;
    bool async;
  } cases[] = {
      {"asynchronous", "GET", true},
      {"verb with a space", "G ET", false},
      {"verb with CR LF", "GET / HTTP/1.1\r\nX-Injected: 1\r\n", false},
      {"empty verb", "", false},
  };
  // Each case must be refused before anything is sent. The status stays 0, and the request count
  // checked after the loop stays 0.
  for (const auto& c : cases) {
    auto object = CurlRequestObject::create();
    object->Open(c.verb, http.url("/"), c.async);
    object->Send(Text());
    EXPECT_EQ(object->Status(), 0) << c.name;
  }
  // Send without any Open sends nothing, even with a body.
  auto never_opened = CurlRequestObject::create();
  never_opened->Send(Text("x"));
  EXPECT_EQ(never_opened->Status(), 0);
  EXPECT_EQ(requests.size(), 0u);

  // One Send per Open.
  auto object = CurlRequestObject::create();
  // A second Send on the same Open sends no second request and keeps the first status.
  object->Open("GET", http.url("/"), false);
  object->Send(Text());
  object->Send(Text());
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_EQ(object->Status(), 200);
}

TEST(CurlRequestObject, RequestHeadersAsTheServerSeesThem) {
  Requests requests;
  LoopbackHttpServer http;
  with_recording_handler(http, requests);
  auto object = CurlRequestObject::create();
  object->Open("GET", http.url("/"), false);
  // Names that differ only in letter case count as one header, and the later value replaces the
  // earlier.
  object->SetRequestHeader("X-Twice", "first");
  object->SetRequestHeader("x-twice", "second");
  // With no proxy in use, Proxy-Authorization reaches no one, and a header with an empty name is
  // dropped.
  object->SetRequestHeader("Proxy-Authorization", "Basic dTo=");  // no proxy: goes nowhere
  object->SetRequestHeader("", "nameless");
  object->Send(Text());
  ASSERT_EQ(requests.size(), 1u);
  const auto& headers = requests.seen[0].headers;
  EXPECT_EQ(headers.count("X-Twice"), 1u);
  EXPECT_EQ(requests.seen[0].get_header_value("X-Twice"), "second");
  EXPECT_EQ(headers.count("Proxy-Authorization"), 0u);
  EXPECT_EQ(headers.count(""), 0u);
}

TEST(CurlRequestObject, EmptyValueIsSentAsAnEmptyHeader) {
  // ScriptedServer keeps the raw request text, so the exact bytes of an empty header line can be
  // searched for.
  ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  auto object = CurlRequestObject::create();
  object->Open("GET", server.url("/"), false);
  object->SetRequestHeader("X-Empty", "");
  object->SetRequestHeader("Accept", "");  // libcurl's own Accept gives way too
  object->Send(Text());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The name must be followed directly by the colon and CR LF, with no space or value between
  // them.
  EXPECT_NE(requests[0].find("\r\nX-Empty:\r\n"), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find("\r\nAccept:\r\n"), std::string::npos) << requests[0];
}

}  // namespace
}  // namespace sonvela::web
