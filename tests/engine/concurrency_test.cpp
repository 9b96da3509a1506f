// Every function may be called from any thread while streams decode and
// play; freeing joins what was started. Run under the sanitizers, these
// tests are where a data race or a use after free would show.

#include <atomic>
#include <random>
#include <vector>

#include "engine_test_support.h"
#include "support/loopback_server.h"

namespace sonvela::testing {
namespace {

class Concurrency : public NoSoundEngineTest {};

TEST_F(Concurrency, CallsFromManyThreadsWhilePlaying) {
  const MediaFixture& f = sine_fixture("mp3", 3.0);
  LoopbackServer server;
  server.serve("/song.mp3", read_file(f.path));
  const std::vector<HSTREAM> handles = {open_file(f.path), open_url(server.url("/song.mp3"))};
  for (const HSTREAM h : handles) {
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(h, 1));
  }
  std::atomic<bool> stop{false};
  std::atomic<int> inconsistent{0};
  auto worker = [&](unsigned seed) {
    std::mt19937 random(seed);
    float buffer[256];
    while (!stop) {
      const HSTREAM h = handles[random() % handles.size()];
      const std::int64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
      // Both sources hold their whole song, so no seek or stop may shrink it to nothing.
      if (length <= 0) {
        ++inconsistent;
        continue;
      }
      switch (random() % 8) {
        case 0:
          BASS_ChannelSetPosition(
              h, static_cast<std::int64_t>(random() % static_cast<unsigned>(length)),
              BASS_POS_BYTE);
          break;
        case 1: BASS_ChannelPause(h); break;
        case 2: BASS_ChannelPlay(h, static_cast<BASS_BOOL>(random() % 2)); break;
        case 3: BASS_ChannelGetData(h, buffer, BASS_DATA_FFT256); break;
        case 4: BASS_ChannelGetData(h, buffer, sizeof buffer); break;
        case 5: BASS_ChannelStop(h); break;
        default: {
          const std::int64_t position = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
          if (position < 0 || position > BASS_ChannelGetLength(h, BASS_POS_BYTE)) ++inconsistent;
          if (BASS_ChannelIsActive(h) > BASS_ACTIVE_PAUSED) ++inconsistent;
        }
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < 4; ++i) threads.emplace_back(worker, i + 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  stop = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(inconsistent.load(), 0);
  for (const HSTREAM h : handles) EXPECT_TRUE(BASS_StreamFree(h));
}

TEST_F(Concurrency, FreeingWhileOtherThreadsOpenAndUseStreams) {
  const MediaFixture& f = sine_fixture("mp3", 1.0);
  const std::string bytes = read_file(f.path);
  LoopbackServer server;
  server.serve("/song.mp3", bytes);
  std::atomic<bool> stop{false};
  std::atomic<int> opened{0};
  auto opener = [&](bool network) {
    while (!stop) {
      const HSTREAM h = network ? open_url(server.url("/song.mp3")) : open_memory(bytes);
      if (h == 0) continue;
      ++opened;
      BASS_ChannelPlay(h, 1);
      BASS_ChannelGetPosition(h, BASS_POS_BYTE);
      if (opened % 3 != 0) BASS_StreamFree(h);  // the others are left to BASS_Free
    }
  };
  std::thread a(opener, false);
  std::thread b(opener, true);
  ASSERT_TRUE(eventually([&] { return opened.load() >= 10; }));
  EXPECT_TRUE(BASS_Free());
  ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
  ASSERT_TRUE(eventually([&] { return opened.load() >= 20; }));
  stop = true;
  a.join();
  b.join();
}

}  // namespace
}  // namespace sonvela::testing
