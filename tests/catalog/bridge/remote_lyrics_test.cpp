// Lyrics come from an OpenSubsonic server's structured lyrics, else from the
// plain getLyrics; a server without the structured call is not asked again.

#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/bridge/subsonic_remote.h"
#include "scripted_server.h"

namespace sonvela::catalog::bridge {
namespace {

using testing::http_answer;
using testing::ScriptedAnswer;
using testing::ScriptedServer;

ScriptedAnswer json_answer(const std::string& status, const std::string& body) {
  return {http_answer(status, "Content-Type: application/json\r\n", body)};
}

const char kSearch[] = R"({"subsonic-response":{"status":"ok","openSubsonic":true,
  "searchResult3":{"song":[{"id":"s1","title":"Blue","artist":"Ann"}]}}})";
const char kStructured[] = R"({"subsonic-response":{"status":"ok","openSubsonic":true,
  "lyricsList":{"structuredLyrics":[{"lang":"und","synced":true,"line":[
    {"start":1000,"value":"synced one"}]}]}}})";
const char kPlain[] = R"({"subsonic-response":{"status":"ok",
  "lyrics":{"artist":"Ann","title":"Blue","value":"plain one"}}})";
const char kUnknownMethod[] = R"({"subsonic-response":{"status":"failed",
  "error":{"code":0,"message":"Unknown method"}}})";

std::size_t count_asks(const ScriptedServer& server, const std::string& method) {
  auto lines = server.request_lines();
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
    return line.find("/rest/" + method + ".view?") != std::string::npos;
  }));
}

RemoteServer server_at(const std::string& url) {
  RemoteServer server;
  server.url = url;
  server.user = "ann";
  server.password = "pw";
  server.notice = [](std::string_view) {};
  return server;
}

TEST(RemoteLyrics, StructuredFirstThenPlain) {
  for (bool has_structured : {true, false}) {
    SCOPED_TRACE(has_structured ? "structured lyrics" : "no structured lyrics");
    ScriptedServer server([has_structured](const std::string& head) {
      if (head.find("/rest/search3.view") != std::string::npos) {
        return json_answer("200 OK", kSearch);
      }
      if (head.find("/rest/getLyricsBySongId.view") != std::string::npos) {
        return has_structured ? json_answer("200 OK", kStructured)
                              : json_answer("404 Not Found", kUnknownMethod);
      }
      if (head.find("/rest/getLyrics.view") != std::string::npos &&
          head.find("artist=Ann&title=Blue") != std::string::npos) {
        return json_answer("200 OK", kPlain);
      }
      return json_answer("200 OK", kUnknownMethod);
    });
    SubsonicRemote remote(server_at(server.url()));
    auto songs = remote.search3("Blue", 10, 0);
    ASSERT_TRUE(songs.ok()) << songs.error().message;
    ASSERT_EQ(songs.value().size(), 1u);
    for (int time = 0; time < 2; ++time) {
      auto lyrics = remote.lyrics(songs.value()[0]);
      ASSERT_TRUE(lyrics.ok()) << lyrics.error().message;
      EXPECT_EQ(lyrics.value(), has_structured ? "[00:01.00]synced one\r\n" : "plain one\r\n");
    }
    EXPECT_EQ(count_asks(server, "getLyricsBySongId"), has_structured ? 2u : 1u);
    EXPECT_EQ(count_asks(server, "getLyrics"), has_structured ? 0u : 2u);
  }
}

}  // namespace
}  // namespace sonvela::catalog::bridge
