// PlayerEngine end to end: the carried engine is written to a private
// temporary directory, loaded from there, and plays a stream from a
// loopback server on the no-sound device.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/support/eventually.h"
#include "engine/support/media_fixtures.h"
#include "player/player_engine.h"
#include "support/loopback_server.h"

namespace sonvela::player {
namespace {

using sonvela::testing::eventually;

class PlayerEngineEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime = new std::string(testing::scratch_directory() + "/run");
    std::filesystem::create_directory(*runtime);
    std::filesystem::permissions(*runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
    set_fatal_error_hook([](const std::string& message) { FAIL() << message; });
    install_engine_library();
    player = new PlayerEngine();
    ASSERT_EQ(player->init(0), 1);
  }
  static void TearDownTestSuite() {
    EXPECT_EQ(player->free(), 1);
    delete player;
    set_fatal_error_hook(nullptr);
  }

  static inline std::string* runtime = nullptr;
  static inline PlayerEngine* player = nullptr;
};

TEST_F(PlayerEngineEndToEnd, EngineComesFromThePrivateDirectory) {
  EXPECT_EQ(player->library_directory().rfind(*runtime + "/sonvela-engine-", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_regular_file(player->library_directory() + kEngineLibraryName));
}

TEST_F(PlayerEngineEndToEnd, NetworkStreamPlaysPausesResumesAndSeeks) {
  const auto& song = testing::sine_fixture("mp3", 3.0);
  testing::LoopbackServer server;
  server.serve("/song.mp3", testing::read_file(song.path));

  const StreamHandle h = player->create_stream("", {}, server.url("/song.mp3"));
  ASSERT_NE(h, 0u);
  const std::int64_t length = player->get_length(h);
  EXPECT_NEAR(player->bytes_to_seconds(h, length), 3.0, 0.03);
  EXPECT_EQ(player->seconds_to_bytes(h, 1.0), 176400);

  ASSERT_EQ(player->play(h), 1);
  ASSERT_TRUE(eventually([&] { return player->get_position(h) > 0; }));
  ASSERT_EQ(player->pause(h), 1);
  EXPECT_EQ(player->is_active(h), kActivityPaused);
  const std::int64_t paused_at = player->get_position(h);
  ASSERT_EQ(player->play(h, false), 1);
  EXPECT_NE(player->is_active(h), kActivityPaused);
  EXPECT_GE(player->get_position(h), paused_at);

  const std::int64_t half = length / 2 / 4 * 4;
  ASSERT_EQ(player->set_position(h, half), 1);
  EXPECT_EQ(player->get_position(h), half);

  // The spectrum of what is about to be heard, once decoding has caught up.
  std::array<float, 128> levels{};
  ASSERT_TRUE(eventually([&] {
    EXPECT_EQ(player->get_data(h, levels), 512);
    return *std::max_element(levels.begin(), levels.end()) > 0.01f;
  }));
  const auto peak = std::max_element(levels.begin(), levels.end()) - levels.begin();
  EXPECT_TRUE(peak == 2 || peak == 3) << peak;

  EXPECT_EQ(player->stream_free(h), 1);
  EXPECT_EQ(player->get_position(h), -1);
}

TEST_F(PlayerEngineEndToEnd, AnExistingFileWinsOverMemoryAndMemoryOverAUrl) {
  const auto& one = testing::sine_fixture("wav", 0.5);
  const auto& other = testing::sine_fixture("wav", 1.0);
  const std::string bytes = testing::read_file(other.path);
  const Bytes memory(bytes.begin(), bytes.end());
  const Text dead_url = "http://127.0.0.1:1/nothing.mp3";

  const StreamHandle from_file = player->create_stream(one.path, memory, dead_url);
  ASSERT_NE(from_file, 0u);
  EXPECT_EQ(player->get_length(from_file), 22050 * 4);
  const StreamHandle from_memory = player->create_stream(one.path + ".missing", memory, dead_url);
  ASSERT_NE(from_memory, 0u);
  EXPECT_EQ(player->get_length(from_memory), 44100 * 4);
  EXPECT_EQ(player->create_stream("", {}, dead_url), 0u);
  player->stream_free(from_file);
  player->stream_free(from_memory);
}

TEST_F(PlayerEngineEndToEnd, StreamEndsAtItsLength) {
  const StreamHandle h = player->create_stream(testing::sine_fixture("ogg", 0.5).path);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(player->play(h), 1);
  ASSERT_TRUE(eventually([&] { return player->is_active(h) == 0; }));
  EXPECT_EQ(player->get_position(h), player->get_length(h));
  EXPECT_EQ(player->get_tags(h), "");
  player->stream_free(h);
}

}  // namespace
}  // namespace sonvela::player
