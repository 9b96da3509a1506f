// BASS_ChannelGetData: the 256-sample FFT and the plain samples about to
// be heard.

#include <algorithm>
#include <array>
#include <cmath>

#include "engine_test_support.h"

namespace sonvela::testing {
namespace {

// Helpers for the tests below; both only read through BASS_ChannelGetData and never start
// playback.
class Spectrum : public NoSoundEngineTest {
 protected:
  // BASS_DATA_FFT256 fills 128 magnitudes, half the transform size. The call returns the number of
  // bytes written, so 128 floats of 4 bytes, 512 in all, must come back.
  static std::array<float, 128> fft(HSTREAM h) {
    std::array<float, 128> levels{};
    EXPECT_EQ(BASS_ChannelGetData(h, levels.data(), BASS_DATA_FFT256), sizeof levels);
    return levels;
  }
  // Asks for one stereo float frame of 8 bytes. Only a full 8 bytes back counts, which shows that
  // decoded samples are waiting.
  static bool has_data(HSTREAM h) {
    std::array<float, 2> frame{};
    return BASS_ChannelGetData(h, frame.data(), sizeof frame) == sizeof frame;
  }
};

TEST_F(Spectrum, SinePeaksInThe440HzBin) {
  // Bins are 44100 / 256 = 172.3 Hz apart: 440 Hz lies at bin 2.55.
  for (const std::string format : {"wav", "mp3"}) {
    const HSTREAM h = open_file(sine_fixture(format, 1.0).path);
    ASSERT_NE(h, 0u);
    // Checks that decoded samples are waiting before the first FFT; only then does the spectrum
    // have samples to show.
    ASSERT_TRUE(eventually([&] { return has_data(h); }));
    auto levels = fft(h);
    const auto peak = std::max_element(levels.begin(), levels.end()) - levels.begin();
    // 2.55 falls between bins 2 and 3, so spectral leakage can put the maximum in either one.
    EXPECT_TRUE(peak == 2 || peak == 3) << format << " peak at bin " << peak;
    // The sine's amplitude is about 0.09; far bins hold only leakage.
    EXPECT_GT(levels[static_cast<std::size_t>(peak)], 0.04f) << format;
    // Bin 10 starts near 10 × 172.3 = 1723 Hz, far from 440 Hz.
    EXPECT_LT(*std::max_element(levels.begin() + 10, levels.end()), 0.002f) << format;

    // While playing the spectrum follows what is about to be heard.
    ASSERT_TRUE(BASS_ChannelPlay(h, 1));
    // Waits until the byte position has moved, so the FFT below is taken from a stream that is
    // really playing.
    ASSERT_TRUE(eventually([&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > 0; }));
    levels = fft(h);
    const auto playing_peak = std::max_element(levels.begin(), levels.end()) - levels.begin();
    EXPECT_TRUE(playing_peak == 2 || playing_peak == 3) << format;
  }
}

TEST_F(Spectrum, SilenceAndEndedStreamsGiveZeroLevels) {
  const std::string path = scratch_directory() + "/silence.wav";
  ASSERT_EQ(run_quietly({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                         "anullsrc=r=44100:cl=stereo", "-t", "0.3", path}),
            0);
  const HSTREAM h = open_file(path);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(eventually([&] { return has_data(h); }));
  // The file is pure digital silence, so every bin must be exactly zero, not merely small.
  for (const float level : fft(h)) EXPECT_EQ(level, 0.0f);
  const HSTREAM sine = open_file(sine_fixture("wav", 0.3).path);
  ASSERT_TRUE(BASS_ChannelPlay(sine, 1));
  // Once playback has run off the end, there are no upcoming samples, so every level reads zero.
  ASSERT_TRUE(wait_stopped(sine));
  for (const float level : fft(sine)) EXPECT_EQ(level, 0.0f);
}

TEST_F(Spectrum, PlainDataIsTheUpcomingOutputSamples) {
  // A 44.1 kHz stereo WAV reaches the output unchanged: its 16-bit samples
  // scaled to floats, in order.
  const MediaFixture& f = sine_fixture("wav", 1.0);
  const std::string file = read_file(f.path);
  // Skips the 4-byte "data" tag and its 4-byte size field, which leaves pcm pointing at the first
  // interleaved left/right sample.
  const std::size_t data = file.find("data");
  ASSERT_NE(data, std::string::npos);
  const auto* pcm = reinterpret_cast<const std::int16_t*>(file.data() + data + 8);

  const HSTREAM h = open_file(f.path);
  ASSERT_NE(h, 0u);
  std::array<float, 1024> samples{};
  ASSERT_TRUE(eventually(
      [&] { return BASS_ChannelGetData(h, samples.data(), sizeof samples) == sizeof samples; }));
  float peak = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Dividing by 32768 maps the 16-bit range -32768..32767 onto -1..just under 1.
    EXPECT_FLOAT_EQ(samples[i], pcm[i] / 32768.0f) << i;
    peak = std::max(peak, std::abs(samples[i]));
  }
  // Shows the compared samples carry signal, so the match above cannot come from two runs of
  // zeros.
  EXPECT_GT(peak, 0.05f);
  // The data flag combined with a low length bit is rejected with the 0xFFFFFFFF error value. A
  // null buffer gets the same error.
  EXPECT_EQ(BASS_ChannelGetData(h, samples.data(), BASS_DATA_FFT256 | 1), 0xFFFFFFFFu);
  EXPECT_EQ(BASS_ChannelGetData(h, nullptr, BASS_DATA_FFT256), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace sonvela::testing
