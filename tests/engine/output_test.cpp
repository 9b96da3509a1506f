// Opening and closing the output: the device numbers, the fall-back to the
// engine's clock on a machine without sound, silence on the terminal, and
// what BASS_Free leaves behind.

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine_test_support.h"
#include "support/loopback_server.h"

namespace sonvela::testing {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_.empty()) {
      ::unsetenv(name_);
    } else {
      ::setenv(name_, old_.c_str(), 1);
    }
  }

 private:
  const char* name_;
  std::string old_;
};

// Plays a short file to its end; true when it ended at its length and took
// at least its own duration (the output ran on real time).
bool plays_in_real_time() {
  const MediaFixture& f = sine_fixture("wav", 0.5);
  const HSTREAM h = BASS_StreamCreateFile(0, f.path.c_str(), 0, 0, 0);
  if (h == 0) return false;
  const auto start = std::chrono::steady_clock::now();
  if (!BASS_ChannelPlay(h, 1)) return false;
  if (!eventually([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; })) return false;
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool at_end =
      BASS_ChannelGetPosition(h, BASS_POS_BYTE) == BASS_ChannelGetLength(h, BASS_POS_BYTE);
  BASS_StreamFree(h);
  return at_end && took >= 0.45;
}

TEST(Output, NoSoundDevicePlaysOnTheEnginesClock) {
  ASSERT_TRUE(BASS_Init(BASS_DEVICE_NOSOUND, 44100, 0, nullptr, nullptr));
  EXPECT_TRUE(plays_in_real_time());
  EXPECT_TRUE(BASS_Free());
}

TEST(Output, DefaultDeviceFallsBackToTheClockWhenThereIsNoOutput) {
  ScopedEnv no_driver("SDL_AUDIODRIVER", "sonvela-no-such-driver");
  EXPECT_FALSE(BASS_Init(1, 44100, 0, nullptr, nullptr));  // no first output to pick
  ASSERT_TRUE(BASS_Init(BASS_DEVICE_DEFAULT, 44100, 0, nullptr, nullptr));
  EXPECT_TRUE(plays_in_real_time());
  EXPECT_TRUE(BASS_Free());
}

TEST(Output, SdlOutputsArePulledInRealTime) {
  // SDL's dummy driver has one output and pulls at the pace of a sound card.
  ScopedEnv dummy("SDL_AUDIODRIVER", "dummy");
  for (const int device : {1, static_cast<int>(BASS_DEVICE_DEFAULT)}) {
    ASSERT_TRUE(BASS_Init(device, 48000, 0, nullptr, nullptr)) << device;
    EXPECT_TRUE(plays_in_real_time()) << device;
    EXPECT_TRUE(BASS_Free()) << device;
  }
  EXPECT_FALSE(BASS_Init(2, 44100, 0, nullptr, nullptr));
}

TEST(Output, NothingReachesTheTerminal) {
  // Standard error goes to a file while the system's default output is
  // opened (on a machine without a sound card ALSA wants to complain) and
  // broken media are fed to FFmpeg (which would log its errors).
  const std::string log = scratch_directory() + "/stderr.txt";
  const int saved = ::dup(2);
  const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, 2);
  ::close(file);
  {
    const bool opened = BASS_Init(BASS_DEVICE_DEFAULT, 44100, 0, nullptr, nullptr);
    const std::string whole = read_file(sine_fixture("mp3", 1.0).path);
    std::string damaged = whole;
    for (std::size_t i = 600; i < damaged.size(); i += 97)
      damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
    const std::string garbage(2048, '\x01');
    LoopbackServer server;
    const HSTREAM broken =
        BASS_StreamCreateFile(1, damaged.data(), 0, static_cast<std::int64_t>(damaged.size()), 0);
    BASS_StreamCreateFile(1, garbage.data(), 0, static_cast<std::int64_t>(garbage.size()), 0);
    BASS_StreamCreateURL(server.url("/missing.mp3").c_str(), 0, 0, nullptr, nullptr);
    if (broken) {
      BASS_ChannelPlay(broken, 1);
      BASS_ChannelSetPosition(broken, BASS_ChannelGetLength(broken, BASS_POS_BYTE) - 40000,
                              BASS_POS_BYTE);
      eventually([&] { return BASS_ChannelIsActive(broken) == BASS_ACTIVE_STOPPED; });
    }
    BASS_Free();
    EXPECT_TRUE(opened);
  }
  ::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  EXPECT_EQ(read_file(log), "");
}

TEST(Output, InitAndFreeRules) {
  EXPECT_FALSE(BASS_Free());  // nothing to free
  EXPECT_EQ(BASS_GetVolume(), -1.0f);
  EXPECT_FALSE(BASS_SetVolume(0.5f));
  EXPECT_FALSE(BASS_Init(-2, 44100, 0, nullptr, nullptr));
  EXPECT_FALSE(BASS_Init(0, 0, 0, nullptr, nullptr));
  ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
  EXPECT_FALSE(BASS_Init(0, 44100, 0, nullptr, nullptr));  // already open

  EXPECT_EQ(BASS_GetVolume(), 1.0f);
  EXPECT_TRUE(BASS_SetVolume(0.25f));
  EXPECT_EQ(BASS_GetVolume(), 0.25f);
  for (const float bad : {-0.1f, 1.5f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FALSE(BASS_SetVolume(bad)) << bad;
  }
  EXPECT_EQ(BASS_GetVolume(), 0.25f);
  EXPECT_TRUE(BASS_Free());
  EXPECT_FALSE(BASS_Free());
  EXPECT_EQ(BASS_GetVolume(), -1.0f);

  // The default device answers before its output has opened; until then it
  // counts as open all the same.
  ASSERT_TRUE(BASS_Init(BASS_DEVICE_DEFAULT, 44100, 0, nullptr, nullptr));
  EXPECT_FALSE(BASS_Init(BASS_DEVICE_DEFAULT, 44100, 0, nullptr, nullptr));
  EXPECT_FALSE(BASS_Init(0, 44100, 0, nullptr, nullptr));
  EXPECT_EQ(BASS_GetVolume(), 1.0f);
  EXPECT_TRUE(BASS_Free());
  EXPECT_FALSE(BASS_Free());
}

TEST(Output, FreeEndsEveryStreamAndTheirHandles) {
  ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
  const MediaFixture& f = sine_fixture("mp3", 3.0);
  LoopbackServer server;
  server.serve("/song.mp3", read_file(f.path));
  const HSTREAM a = BASS_StreamCreateFile(0, f.path.c_str(), 0, 0, 0);
  const HSTREAM b = BASS_StreamCreateURL(server.url("/song.mp3").c_str(), 0, 0, nullptr, nullptr);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  ASSERT_TRUE(BASS_ChannelPlay(a, 1));
  ASSERT_TRUE(BASS_ChannelPlay(b, 1));
  ASSERT_TRUE(BASS_Free());
  for (const HSTREAM h : {a, b}) {
    EXPECT_EQ(BASS_ChannelIsActive(h), 0u);
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), -1);
    EXPECT_FALSE(BASS_StreamFree(h));
  }
  ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
  const HSTREAM c = BASS_StreamCreateFile(0, f.path.c_str(), 0, 0, 0);
  EXPECT_NE(c, 0u);
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  EXPECT_EQ(BASS_ChannelGetPosition(a, BASS_POS_BYTE), -1);
  EXPECT_TRUE(BASS_Free());
}

}  // namespace
}  // namespace sonvela::testing
