// The link a row plays and the link it downloads reach the server as the
// same request: the carried engine (through the player's adapter) and the
// download both fetch a link with a space and Chinese characters.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "actions/file_download.h"
#include "actions/item_actions.h"
#include "player/engine_library.h"
#include "player/player_engine.h"
#include "player/player_playback.h"
#include "scripted_http_server.h"
#include "text/code_page_conversion.h"
#include "web/request_link.h"

namespace sonvela {
namespace {

namespace fs = std::filesystem;

TEST(PlayerAndDownloadLink, BothAskForTheSameResource) {
  char scratch_template[] = "/tmp/sonvela-link-XXXXXX";
  const fs::path scratch = ::mkdtemp(scratch_template);
  ::setenv("XDG_RUNTIME_DIR", scratch.c_str(), 1);
  player::set_fatal_error_hook([](const std::string& message) { FAIL() << message; });
  player::install_engine_library();
  player::PlayerEngine engine;
  ASSERT_EQ(engine.init(0), 1);

  const std::string body(100'000, 'm');
  testing::ScriptedHttpServer server([&](const std::string&) {
    testing::ScriptedReply r;
    r.body = body;
    return r;
  });
  // "歌曲 one.mp3" in the list's GBK text.
  const Text link(server.url("/\xB8\xE8\xC7\xFA one.mp3"));
  const std::string expected = "/%E6%AD%8C%E6%9B%B2%20one.mp3";

  player::PlayerPlayback playback(engine);
  const std::uint32_t stream = playback.open_url(link);  // the bytes need not be a song
  if (stream != 0) playback.stream_free(stream);
  const auto played = server.targets();
  ASSERT_FALSE(played.empty());
  for (const std::string& target : played) EXPECT_EQ(target, expected);

  // The download dialog gets the link as UTF-16 (the menu's conversion)
  // and sends it as the player does.
  const std::string utf8 = text::utf16_to_multibyte(actions::wide_link(link), 65001).str();
  std::mutex m;
  std::condition_variable cv;
  std::optional<actions::DownloadResult> result;
  {
    actions::FileDownload download({web::request_link_from_utf8(utf8), scratch / "song.mp3", false},
                                   nullptr, [&](const actions::DownloadResult& r) {
                                     std::lock_guard lock(m);
                                     result = r;
                                     cv.notify_all();
                                   });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return result.has_value(); });
  }
  ASSERT_EQ(result->outcome, actions::DownloadOutcome::Finished) << result->message;
  const auto all = server.targets();
  ASSERT_EQ(all.size(), played.size() + 1);
  EXPECT_EQ(all.back(), expected);
  std::ifstream in(scratch / "song.mp3", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            body);

  EXPECT_EQ(engine.free(), 1);
  player::set_fatal_error_hook(nullptr);
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace sonvela
