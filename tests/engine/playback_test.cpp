// Playing on the no-sound device: the position is what the output has
// taken, in real time; the end stops the channel at its length; seeking,
// pausing and restarting move the position exactly.

#include <algorithm>
#include <map>

#include "engine_test_support.h"
#include "support/loopback_server.h"

namespace sonvela::testing {
namespace {

using Clock = std::chrono::steady_clock;

class Playback : public NoSoundEngineTest {};

class RealTimePlayback : public NoSoundEngineTest {
 protected:
  engine::NullPace pace() const override { return engine::NullPace::real_time; }
};

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

TEST_F(RealTimePlayback, EveryFormatPlaysInRealTimeAndStopsAtItsLength) {
  // All formats at once: the channels are mixed into the one output.
  std::map<std::string, HSTREAM> handles;
  for (const std::string& format : fixture_formats()) {
    const HSTREAM h = open_file(sine_fixture(format, 1.0).path);
    ASSERT_NE(h, 0u) << format;
    handles[format] = h;
  }
  const auto start = Clock::now();
  for (const auto& [format, h] : handles) ASSERT_TRUE(BASS_ChannelPlay(h, 1)) << format;

  // While playing, no channel is ahead of the clock.
  bool all_stopped = false;
  while (!all_stopped && seconds_since(start) < 20) {
    all_stopped = true;
    for (const auto& [format, h] : handles) {
      const double elapsed = seconds_since(start);
      const std::int64_t position = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
      const double played = BASS_ChannelBytes2Seconds(h, position);
      EXPECT_LE(played, elapsed + 0.05) << format;
      EXPECT_GE(played, 0.0) << format;
      // Also where the decoder finds more than the container announced.
      EXPECT_LE(position, BASS_ChannelGetLength(h, BASS_POS_BYTE)) << format;
      if (BASS_ChannelIsActive(h) != BASS_ACTIVE_STOPPED) all_stopped = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(all_stopped);
  const double elapsed = seconds_since(start);
  EXPECT_GE(elapsed, 0.95);
  for (const auto& [format, h] : handles) {
    const std::int64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length) << format;
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, length), 1.0, 0.05) << format;
    EXPECT_EQ(BASS_ChannelIsActive(h), 0u) << format;
  }
}

TEST_F(Playback, PlaysPastThePacketQueuesSpanToTheEnd) {
  // Longer than the read-ahead, so the reader must be woken for room many
  // times; a reader left waiting would stall the position at the span.
  constexpr double kSeconds = 3 * engine::Channel::kPacketSeconds;
  const HSTREAM h = open_file(sine_fixture("mp3", kSeconds).path);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), 0);
  EXPECT_EQ(BASS_ChannelBytes2Seconds(h, 0), 0.0);  // a clock at the start reads zero
  ASSERT_TRUE(BASS_ChannelPlay(h, 1));
  ASSERT_TRUE(eventually([&] {
    return BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE)) >
           engine::Channel::kPacketSeconds + 1.0;
  }));
  ASSERT_TRUE(wait_stopped(h));
  const std::int64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
  EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, length), kSeconds, 0.05);
}

TEST_F(Playback, SeekSetsThePositionExactly) {
  const MediaFixture& f = sine_fixture("mp3", 3.0);
  LoopbackServer server;
  server.serve("/song.mp3", read_file(f.path));
  for (const HSTREAM h : {open_file(f.path), open_url(server.url("/song.mp3"))}) {
    ASSERT_NE(h, 0u);
    const std::int64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    const std::int64_t half = length / 2 / 4 * 4;
    ASSERT_TRUE(BASS_ChannelSetPosition(h, half, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), half);
    // An unaligned position goes to the start of its frame.
    ASSERT_TRUE(BASS_ChannelSetPosition(h, half + 3, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), half);

    ASSERT_TRUE(BASS_ChannelPlay(h, 0));
    ASSERT_TRUE(eventually([&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > half; }));
    // Backwards while playing, over the network too.
    const std::int64_t quarter = half / 2 / 4 * 4;
    ASSERT_TRUE(BASS_ChannelSetPosition(h, quarter, BASS_POS_BYTE));
    const std::int64_t read_back = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
    EXPECT_GE(read_back, quarter);
    EXPECT_LT(read_back, half);
    ASSERT_TRUE(eventually([&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > quarter; }));
    EXPECT_LT(BASS_ChannelGetPosition(h, BASS_POS_BYTE), half);
    // Past the length is refused; the length itself ends the stream.
    EXPECT_FALSE(BASS_ChannelSetPosition(h, length + 4, BASS_POS_BYTE));
    ASSERT_TRUE(BASS_ChannelSetPosition(h, length, BASS_POS_BYTE));
    ASSERT_TRUE(wait_stopped(h));
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), BASS_ChannelGetLength(h, BASS_POS_BYTE));
    BASS_StreamFree(h);
  }
}

TEST_F(Playback, PauseHoldsThePositionAndPlayResumesOrRestarts) {
  const HSTREAM h = open_file(sine_fixture("ogg", 3.0).path);
  ASSERT_NE(h, 0u);
  EXPECT_FALSE(BASS_ChannelPause(h));  // not playing yet
  ASSERT_TRUE(BASS_ChannelPlay(h, 1));
  const std::int64_t quarter_second = BASS_ChannelSeconds2Bytes(h, 0.25);
  ASSERT_TRUE(
      eventually([&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) >= quarter_second; }));

  ASSERT_TRUE(BASS_ChannelPause(h));
  EXPECT_EQ(BASS_ChannelIsActive(h), static_cast<std::uint32_t>(BASS_ACTIVE_PAUSED));
  const std::int64_t paused_at = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), paused_at);
  EXPECT_FALSE(BASS_ChannelPause(h));  // already paused

  // Resume: on from where it paused, not from the start.
  ASSERT_TRUE(BASS_ChannelPlay(h, 0));
  EXPECT_NE(BASS_ChannelIsActive(h), static_cast<std::uint32_t>(BASS_ACTIVE_PAUSED));
  EXPECT_GE(BASS_ChannelGetPosition(h, BASS_POS_BYTE), paused_at);
  ASSERT_TRUE(eventually([&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > paused_at; }));

  // Stop keeps the position too; play(restart) goes back to the start.
  ASSERT_TRUE(BASS_ChannelStop(h));
  EXPECT_EQ(BASS_ChannelIsActive(h), 0u);
  const std::int64_t stopped_at = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
  EXPECT_GT(stopped_at, paused_at);
  ASSERT_TRUE(BASS_ChannelPlay(h, 1));
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), 0);
  ASSERT_TRUE(eventually([&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > 0; }));
  EXPECT_LT(BASS_ChannelGetPosition(h, BASS_POS_BYTE), stopped_at);
}

TEST_F(Playback, AnEndedStreamStaysEndedUntilRestarted) {
  const HSTREAM h = open_file(sine_fixture("wav", 0.3).path);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(BASS_ChannelPlay(h, 1));
  ASSERT_TRUE(wait_stopped(h));
  const std::int64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
  EXPECT_EQ(length, 13230 * 4);
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
  ASSERT_TRUE(BASS_ChannelPlay(h, 0));  // nothing left to play
  ASSERT_TRUE(wait_stopped(h));
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
  ASSERT_TRUE(BASS_ChannelPlay(h, 1));  // from the start again
  EXPECT_LT(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
  ASSERT_TRUE(wait_stopped(h));
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
}

TEST_F(Playback, TruncatedFileEndsCleanlyWhereTheDataEnds) {
  const MediaFixture& f = sine_fixture("mp3", 2.0);
  const std::string whole = read_file(f.path);
  const std::string cut = whole.substr(0, whole.size() * 3 / 10);
  const HSTREAM h = open_memory(cut);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(BASS_ChannelPlay(h, 1));
  ASSERT_TRUE(wait_stopped(h));
  const std::int64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
  EXPECT_GT(BASS_ChannelBytes2Seconds(h, length), 0.3);
  EXPECT_LT(BASS_ChannelBytes2Seconds(h, length), 1.0);
}

}  // namespace
}  // namespace sonvela::testing
