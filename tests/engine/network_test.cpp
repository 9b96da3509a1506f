// Network streams against servers that misbehave: cut connections, no byte
// ranges, silence. The channel ends cleanly or resumes, never hangs.

#include <atomic>

#include "engine_test_support.h"
#include "support/loopback_server.h"

namespace sonvela::testing {
namespace {

// A network wait shorter than the engine's own, so that tests of silent and
// stalling servers do not sit out five seconds each.
constexpr std::chrono::milliseconds kTestTimeout{1500};

class Network : public NoSoundEngineTest {
 protected:
  virtual std::chrono::milliseconds network_timeout() const { return kTestTimeout; }
  void SetUp() override {
    engine::Engine::instance().set_network_timeout(network_timeout());
    NoSoundEngineTest::SetUp();
  }
  void TearDown() override {
    NoSoundEngineTest::TearDown();
    engine::Engine::instance().set_network_timeout(engine::kNetworkTimeout);
  }

  const MediaFixture& song = sine_fixture("mp3", 1.0);
  const std::string bytes = read_file(song.path);
  LoopbackServer server;

  // Plays a stream to its end; its final length in seconds.
  static double play_to_end(HSTREAM h) {
    EXPECT_TRUE(BASS_ChannelPlay(h, 1));
    EXPECT_TRUE(wait_stopped(h));
    const std::int64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
    return BASS_ChannelBytes2Seconds(h, length);
  }
};

TEST_F(Network, ConnectionCutOnceIsResumedWithARangeRequest) {
  server.serve_cut("/song.mp3", bytes, bytes.size() / 2, /*only_first=*/true);
  const HSTREAM h = open_url(server.url("/song.mp3"));
  ASSERT_NE(h, 0u);
  EXPECT_NEAR(play_to_end(h), 1.0, 0.01);
  EXPECT_GE(server.requests("/song.mp3"), 2);
}

TEST_F(Network, ConnectionCutForGoodEndsTheChannelWhereTheDataEnds) {
  server.serve_cut("/song.mp3", bytes, bytes.size() / 2, /*only_first=*/false);
  const HSTREAM h = open_url(server.url("/song.mp3"));
  ASSERT_NE(h, 0u);
  const double played = play_to_end(h);
  EXPECT_GT(played, 0.3);
  EXPECT_LT(played, 0.7);
}

TEST_F(Network, FailedSeekStopsTheChannelButKeepsItsLength) {
  // Long enough that its start has left the reader's buffer once playing.
  server.serve_once("/long.mp3", read_file(sine_fixture("mp3", 8.0, "320k").path));
  const HSTREAM h = open_url(server.url("/long.mp3"));
  ASSERT_NE(h, 0u);
  const std::int64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
  ASSERT_GT(length, 0);
  ASSERT_TRUE(BASS_ChannelPlay(h, 0));
  ASSERT_TRUE(eventually([&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > length / 8; }));
  // Going back needs a new request, which the host now refuses.
  ASSERT_TRUE(BASS_ChannelSetPosition(h, length / 64 * 4, BASS_POS_BYTE));
  ASSERT_TRUE(wait_stopped(h));
  EXPECT_GE(server.requests("/long.mp3"), 2);
  EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), length);
  EXPECT_LE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
}

TEST_F(Network, ServerWithoutRangesPlaysThroughButCannotSeek) {
  server.serve_without_ranges("/song.mp3", bytes);
  const HSTREAM h = open_url(server.url("/song.mp3"));
  ASSERT_NE(h, 0u);
  EXPECT_FALSE(BASS_ChannelSetPosition(h, 4000, BASS_POS_BYTE));
  EXPECT_NEAR(play_to_end(h), 1.0, 0.01);
  // Restarting needs the start again, which this server cannot give.
  EXPECT_FALSE(BASS_ChannelPlay(h, 1));
}

TEST_F(Network, ServerWithoutRangesCutHalfwayEndsTheChannel) {
  // Without ranges a retry would replay the body from its start, so none is
  // made.
  server.serve_cut("/song.mp3", bytes, bytes.size() / 2, /*only_first=*/true, /*ranges=*/false);
  const HSTREAM h = open_url(server.url("/song.mp3"));
  ASSERT_NE(h, 0u);
  const double played = play_to_end(h);
  EXPECT_GT(played, 0.3);
  EXPECT_LT(played, 0.7);
  EXPECT_EQ(server.requests("/song.mp3"), 1);
}

class StalledNetwork : public Network {
 protected:
  void SetUp() override {
    Network::SetUp();
    body = read_file(sine_fixture("mp3", 3.0).path);
    server.serve_stalling("/song.mp3", body, body.size() / 3);
    handle = open_url(server.url("/song.mp3"));
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(handle, 1));
    // A second of audio arrives, then the buffer runs dry. A busy machine
    // can starve the output for a moment earlier on, before the stall point.
    const std::int64_t length = BASS_ChannelGetLength(handle, BASS_POS_BYTE);
    ASSERT_TRUE(eventually([&] {
      return BASS_ChannelIsActive(handle) == BASS_ACTIVE_STALLED &&
             BASS_ChannelGetPosition(handle, BASS_POS_BYTE) > length / 6;
    }));
    stalled_at = BASS_ChannelGetPosition(handle, BASS_POS_BYTE);
  }
  std::string body;
  HSTREAM handle = 0;
  std::int64_t stalled_at = 0;
};

// The reader waits out the engine's own timeout here, so that freeing is
// seen to interrupt it.
class StalledNetworkFullTimeout : public StalledNetwork {
 protected:
  std::chrono::milliseconds network_timeout() const override { return engine::kNetworkTimeout; }
};

TEST_F(StalledNetworkFullTimeout, FreeInterruptsTheWaitingReader) {
  EXPECT_GT(stalled_at, 0);
  // Well inside the 5 seconds the reader would otherwise wait.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(BASS_StreamFree(handle));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(StalledNetwork, ResumesByItselfAfterTheReadTimeout) {
  ASSERT_TRUE(eventually([&] {
    return BASS_ChannelIsActive(handle) == BASS_ACTIVE_PLAYING &&
           BASS_ChannelGetPosition(handle, BASS_POS_BYTE) > stalled_at;
  }));
  EXPECT_GE(server.requests("/song.mp3"), 2);
  // Seeking back over the stall point works on the new connection.
  ASSERT_TRUE(BASS_ChannelSetPosition(handle, 0, BASS_POS_BYTE));
  ASSERT_TRUE(eventually([&] { return BASS_ChannelGetPosition(handle, BASS_POS_BYTE) > 0; }));
}

TEST_F(Network, SilentServerGivesHandleZeroAfterTheTimeout) {
  server.serve_silent("/song.mp3");
  EXPECT_EQ(open_url(server.url("/song.mp3")), 0u);
}

TEST_F(Network, DownloadCallbackSeesEveryByte) {
  server.serve("/song.mp3", bytes);
  struct Seen {
    std::atomic<std::size_t> bytes{0};
    std::atomic<int> ends{0};
  } seen;
  auto callback = [](const void* buffer, std::uint32_t length, void* user) {
    auto* s = static_cast<Seen*>(user);
    if (buffer) {
      s->bytes += length;
    } else {
      ++s->ends;
    }
  };
  const HSTREAM h = BASS_StreamCreateURL(server.url("/song.mp3").c_str(), 0, 0, callback, &seen);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(eventually([&] { return seen.ends.load() == 1; }));
  EXPECT_GE(seen.bytes.load(), bytes.size());
  BASS_StreamFree(h);
}

}  // namespace
}  // namespace sonvela::testing
