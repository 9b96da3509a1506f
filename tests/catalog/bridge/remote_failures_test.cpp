// A remote server that misbehaves gives a clear error, in bounded time, and
// never sees or shows the password.

#include <gtest/gtest.h>

#include <chrono>

#include "catalog/bridge/subsonic_remote.h"
#include "scripted_server.h"

namespace sonvela::catalog::bridge {
namespace {

using testing::http_answer;
using testing::ScriptedAnswer;
using testing::ScriptedServer;
using namespace std::chrono_literals;

constexpr char kPassword[] = "s3cret-pass";
constexpr char kPasswordHex[] = "73336372657";  // a prefix of its hex

const std::string kPingOk =
    http_answer("200 OK", "Content-Type: application/json\r\n",
                R"({"subsonic-response":{"status":"ok","version":"1.16.1"}})");

RemoteServer server_at(const std::string& url) {
  RemoteServer server;
  server.url = url;
  server.user = "ann";
  server.password = kPassword;
  // Short deadlines keep the stalling cases quick; nothing here measures them.
  server.timeouts.connect = 2000ms;
  server.timeouts.api_call = 400ms;
  server.timeouts.first_byte = 400ms;
  server.timeouts.stall = 400ms;
  server.notice = [](std::string_view) {};
  return server;
}

// The whole body of a stream, or the error that ended it.
RemoteResult<std::string> whole_stream(SubsonicRemote& remote) {
  auto download = remote.stream("song-1", "");
  if (!download.ok()) return download.error();
  return download.value()->read_all(1 << 20);
}

enum class Call { search, stream };

struct FailureCase {
  const char* name;
  Call call;
  ScriptedAnswer answer;
  RemoteFailure failure;
};

TEST(RemoteFailures, MisbehavingServersGiveErrors) {
  const std::string media_head =
      "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 1000\r\n\r\n";
  const FailureCase cases[] = {
      {"search: no answer at all", Call::search, {"", true}, RemoteFailure::timed_out},
      {"search: headers, then silence",
       Call::search,
       {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 500\r\n\r\n{", true},
       RemoteFailure::timed_out},
      {"search: HTML",
       Call::search,
       {http_answer("200 OK", "Content-Type: text/html\r\n", "<html>Sign in</html>")},
       RemoteFailure::not_subsonic},
      {"search: garbage JSON",
       Call::search,
       {http_answer("200 OK", "Content-Type: application/json\r\n", "{\"subsonic-response\":")},
       RemoteFailure::not_subsonic},
      {"search: server error page",
       Call::search,
       {http_answer("502 Bad Gateway", "Content-Type: text/html\r\n", "<h1>502</h1>")},
       RemoteFailure::http_status},
      {"search: body shorter than its length",
       Call::search,
       {"HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"subsonic-response\":{}}"},
       RemoteFailure::broken_body},
      {"search: not HTTP",
       Call::search,
       {"SSH-2.0-OpenSSH_9.2\r\n\r\n"},
       RemoteFailure::not_subsonic},
      {"stream: no headers", Call::stream, {"", true}, RemoteFailure::timed_out},
      {"stream: stalls inside the body",
       Call::stream,
       {media_head + "0123456789", true},
       RemoteFailure::timed_out},
      {"stream: closes before its length",
       Call::stream,
       {media_head + "0123456789"},
       RemoteFailure::broken_body},
      {"stream: HTML instead of media",
       Call::stream,
       {http_answer("200 OK", "Content-Type: text/html\r\n", "<html>Sign in</html>")},
       RemoteFailure::not_subsonic},
      {"stream: error answer",
       Call::stream,
       {http_answer("200 OK", "Content-Type: application/json\r\n",
                    R"({"subsonic-response":{"status":"failed","error":{"code":70}}})")},
       RemoteFailure::not_found},
      {"stream: redirect elsewhere",
       Call::stream,
       {http_answer("302 Found", "Location: http://127.0.0.2/x\r\n", "")},
       RemoteFailure::http_status},
      {"stream: missing",
       Call::stream,
       {http_answer("404 Not Found", "", "no")},
       RemoteFailure::not_found},
      {"stream: range and length disagree",
       Call::stream,
       {http_answer("206 Partial Content",
                    "Content-Type: audio/mpeg\r\nContent-Range: bytes 0-99/1000\r\n",
                    std::string(50, 'x'))},
       RemoteFailure::broken_body},
      {"stream: partial answer without a range",
       Call::stream,
       {http_answer("206 Partial Content", "Content-Type: audio/mpeg\r\n", "xx")},
       RemoteFailure::broken_body},
      {"search: answer past any search's size",
       Call::search,
       {http_answer("200 OK", "Content-Type: application/json\r\n", std::string(9 << 20, ' '))},
       RemoteFailure::too_large},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&c](const std::string& head) {
      if (head.find("/rest/ping.view") != std::string::npos) return ScriptedAnswer{kPingOk};
      return c.answer;
    });
    SubsonicRemote remote(server_at(server.url()));
    RemoteError error;
    if (c.call == Call::search) {
      auto songs = remote.search3("blue", 10, 0);
      ASSERT_FALSE(songs.ok());
      error = songs.error();
    } else {
      auto body = whole_stream(remote);
      ASSERT_FALSE(body.ok());
      error = body.error();
    }
    EXPECT_EQ(error.failure, c.failure) << error.message;
    EXPECT_EQ(error.message.find(kPassword), std::string::npos);
  }
}

TEST(RemoteFailures, ClosedPortIsUnreachable) {
  std::string url;
  {
    ScriptedServer gone([](const std::string&) { return ScriptedAnswer{}; });
    url = gone.url();
  }
  SubsonicRemote remote(server_at(url));
  auto songs = remote.search3("blue", 10, 0);
  ASSERT_FALSE(songs.ok());
  EXPECT_EQ(songs.error().failure, RemoteFailure::unreachable);
}

TEST(RemoteFailures, RequestsCarryTokensNotThePassword) {
  const std::string answer = http_answer(
      "200 OK", "Content-Type: application/json\r\n",
      R"({"subsonic-response":{"status":"ok","searchResult3":{"song":[{"id":"1","title":"x"}]}}})");
  ScriptedServer server([&answer](const std::string&) { return ScriptedAnswer{answer}; });
  SubsonicRemote remote(server_at(server.url() + "/prefix/"));
  ASSERT_TRUE(remote.search3("a b", 10, 20).ok());
  ASSERT_TRUE(remote.search3("a b", 10, 20).ok());
  EXPECT_FALSE(remote.signs_in_with_password());

  auto lines = server.request_lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("GET /prefix/rest/search3.view?u=ann&t=", 0), 0u) << line;
    EXPECT_NE(line.find("&s="), std::string::npos);
    EXPECT_NE(line.find("query=a%20b&songCount=10&songOffset=20"), std::string::npos);
    EXPECT_EQ(line.find(kPassword), std::string::npos);
    EXPECT_EQ(line.find(kPasswordHex), std::string::npos);
  }
  EXPECT_NE(lines[0], lines[1]) << "each call is signed with a fresh salt";
}

}  // namespace
}  // namespace sonvela::catalog::bridge
