#pragma once
// Shared pieces of the engine tests: an engine on the no-sound device for
// each test, untimed unless a test measures the real-time pace.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "bass_engine.h"
#include "engine.h"
#include "support/eventually.h"
#include "support/media_fixtures.h"

namespace sonvela::testing {

// The no-sound device untimed (a period each millisecond), since most tests
// only need songs to play through, not to take their time; a test that
// measures the real-time pace overrides pace().
class NoSoundEngineTest : public ::testing::Test {
 protected:
  virtual engine::NullPace pace() const { return engine::NullPace::untimed; }
  void SetUp() override {
    engine::Engine::instance().set_null_pace(pace());
    ASSERT_TRUE(BASS_Init(BASS_DEVICE_NOSOUND, 44100, 0, nullptr, nullptr));
  }
  void TearDown() override {
    BASS_Free();
    engine::Engine::instance().set_null_pace(engine::NullPace::real_time);
  }

  static HSTREAM open_file(const std::string& path) {
    return BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
  }
  static HSTREAM open_memory(const std::string& bytes, std::int64_t offset = 0) {
    return BASS_StreamCreateFile(1, bytes.data(), offset, static_cast<std::int64_t>(bytes.size()),
                                 0);
  }
  static HSTREAM open_url(const std::string& url, std::uint32_t offset = 0) {
    return BASS_StreamCreateURL(url.c_str(), offset, 0, nullptr, nullptr);
  }
  static bool wait_stopped(HSTREAM h) {
    return eventually([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; });
  }
};

// Stream bytes per second of the 16-bit PCM positions count in.
inline double byte_rate(const MediaFixture& f) { return f.sample_rate * f.channels * 2.0; }

}  // namespace sonvela::testing
