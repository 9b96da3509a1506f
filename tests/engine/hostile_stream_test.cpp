// Streams whose headers claim what real audio never is: a format outside
// the engine's limits is refused like any undecodable stream (handle 0), and
// an odd but accepted one plays within the channel's fixed memory bound.

#include <cstdint>
#include <string>

#include "engine_test_support.h"
#include "stream_limits.h"

namespace sonvela::testing {
namespace {

class HostileStream : public NoSoundEngineTest {
 protected:
  // Plays a stream through to its end; the most its queues held at once.
  static std::int64_t peak_while_playing(HSTREAM h) {
    EXPECT_TRUE(BASS_ChannelPlay(h, 1));
    EXPECT_TRUE(wait_stopped(h));
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), BASS_ChannelGetLength(h, BASS_POS_BYTE));
    const auto channel = engine::Engine::instance().find(h);
    return channel ? channel->peak_buffered_bytes() : -1;
  }
};

void put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A 16-bit PCM WAV file with whatever header values a test asks for, and
// `frames` frames of a ramp.
std::string wav(std::uint32_t rate, unsigned channels, std::uint32_t frames) {
  const std::uint32_t align = channels * 2;
  const std::uint32_t data = frames * align;
  std::string out = "RIFF";
  put32(out, 36 + data);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, channels);
  put32(out, rate);
  put32(out, rate * align);
  put16(out, align);
  put16(out, 16);
  out += "data";
  put32(out, data);
  for (std::uint32_t i = 0; i < data / 2; ++i) put16(out, (i * 977) & 0xFFFF);
  return out;
}

TEST_F(HostileStream, TheReportedFileIsRefusedFromFileAndMemory) {
  // A 139-byte WAV claiming 7 channels at 637,542,208 Hz: once played with a
  // resampler sized for that rate, hundreds of megabytes.
  const std::string path =
      std::string(SONVELA_ENGINE_CORPUS) + "/fuzz_engine_decode/huge-sample-rate.wav";
  const std::string bytes = read_file(path);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(open_file(path), 0u);
  EXPECT_EQ(open_memory(bytes), 0u);
}

TEST_F(HostileStream, FormatsOutsideTheLimitsAreRefused) {
  struct Case {
    std::uint32_t rate;
    unsigned channels;
  };
  const Case refused[] = {
      {engine::kMaxSampleRate + 1, 2},   {637542208, 7},  {0xFFFFFFFF, 1},
      {44100, engine::kMaxChannels + 1}, {44100, 0xFFFF},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(open_memory(wav(c.rate, c.channels, 16)), 0u)
        << c.rate << " Hz, " << c.channels << " channels";
  }
}

TEST_F(HostileStream, OddButAcceptedFormatsPlayWithinTheMemoryBound) {
  struct Case {
    std::uint32_t rate;
    unsigned channels;
    std::uint32_t frames;
  };
  const Case accepted[] = {
      // The most data per second the limits allow: 49 MB/s of 16-bit PCM,
      // a quarter of a second, more than the packet queue's byte bound.
      {engine::kMaxSampleRate, engine::kMaxChannels, engine::kMaxSampleRate / 4},
      // The reported file's channels at the highest accepted rate.
      {engine::kMaxSampleRate, 7, engine::kMaxSampleRate / 2},
      // Two frames a second: every input frame becomes 22,050 output frames,
      // 11 MB of output from a packet of 128 bytes.
      {2, 1, 64},
  };
  for (const Case& c : accepted) {
    const std::string bytes = wav(c.rate, c.channels, c.frames);
    const HSTREAM h = open_memory(bytes);
    ASSERT_NE(h, 0u) << c.rate << " Hz, " << c.channels << " channels";
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), std::int64_t{c.frames} * c.channels * 2);
    const std::int64_t peak = peak_while_playing(h);
    EXPECT_GT(peak, 0) << c.rate << " Hz, " << c.channels << " channels";
    EXPECT_LE(peak, engine::Channel::kMaxBufferedBytes)
        << c.rate << " Hz, " << c.channels << " channels";
    BASS_StreamFree(h);
  }
}

TEST_F(HostileStream, MemoryLengthShorterThanTheHeaderClaimsEndsWhereTheBytesEnd) {
  const std::string bytes = wav(44100, 2, 44100 * 4);  // four seconds announced
  const std::int64_t header = 44;
  const std::int64_t half_second = 44100 / 2 * 4;
  const HSTREAM h = BASS_StreamCreateFile(1, bytes.data(), 0, header + half_second, 0);
  ASSERT_NE(h, 0u);
  EXPECT_LE(peak_while_playing(h), engine::Channel::kMaxBufferedBytes);
  EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), half_second);
  BASS_StreamFree(h);
  // Lengths that cannot be right at all.
  for (const std::int64_t length : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-4096}}) {
    EXPECT_EQ(BASS_StreamCreateFile(1, bytes.data(), 0, length, 0), 0u) << length;
  }
}

TEST_F(HostileStream, AbsurdHeadersOfEachContainerAreRefusedOrPlayBounded) {
  // The decode fuzzer's regression seeds: the sine fixtures with one header
  // field made absurd each.
  struct Case {
    const char* file;
    bool opens;
  };
  const Case cases[] = {
      {"hostile-flac-huge-rate.flac", false},      // STREAMINFO: 1,048,575 Hz
      {"hostile-flac-huge-length.flac", true},     // STREAMINFO: 2^36 - 1 samples
      {"hostile-flac-huge-blocks.flac", true},     // STREAMINFO: 65,535-sample blocks, 16 MB frames
      {"hostile-mp3-xing-huge-frames.mp3", true},  // Xing: 2^32 - 1 frames and bytes
      {"hostile-mp4-huge-stsz.m4a", false},        // stsz: a billion sample sizes
      {"hostile-mp4-huge-stts.m4a", true},         // stts: 2^31 - 1 samples in an entry
      {"hostile-mp4-huge-stts-delta.m4a", true},   // stts: samples 2^32 - 1 ticks long
      {"hostile-ogg-huge-rate.ogg", false},        // Vorbis: 2^31 - 1 Hz
      {"hostile-ogg-many-channels.ogg", false},    // Vorbis: 255 channels
      {"hostile-wav-huge-bits.wav", false},        // 65,535 bits a sample
      {"hostile-wav-huge-align.wav", true},        // 65,535-byte blocks
  };
  for (const Case& c : cases) {
    const std::string bytes =
        read_file(std::string(SONVELA_ENGINE_CORPUS) + "/fuzz_engine_decode/" + c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    const HSTREAM h = open_memory(bytes);
    ASSERT_EQ(h != 0, c.opens) << c.file;
    if (h == 0) continue;
    const std::int64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    EXPECT_LT(BASS_ChannelBytes2Seconds(h, length), double(engine::kMaxLengthSeconds)) << c.file;
    EXPECT_LE(peak_while_playing(h), engine::Channel::kMaxBufferedBytes) << c.file;
    BASS_StreamFree(h);
  }
}

}  // namespace
}  // namespace sonvela::testing
