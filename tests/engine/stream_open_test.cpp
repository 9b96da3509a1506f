// Opening streams: lengths in bytes, the three sources, offsets, tags, and
// the failures that must give handle 0 without harm.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine_test_support.h"
#include "support/loopback_server.h"

namespace sonvela::testing {
namespace {

class StreamOpen : public NoSoundEngineTest {};

// One codec frame of each format, the tolerance of a length.
int codec_frame(const std::string& format) {
  // The allowed error in frames is one decoder frame for each lossy or block codec.
  if (format == "mp3") return 1152;
  if (format == "ogg") return 2048;
  if (format == "flac") return 4608;
  if (format == "opus") return 960;
  if (format == "m4a") return 1024;
  // WAV and any format not listed here get a tolerance of one frame, because PCM stores its exact
  // frame count.
  return 1;
}

// For each fixture format, the byte length must hold whole frames and match seconds × rate to
// within one codec frame. For example, 1.5 s of MP3 at 44100 Hz is 66150 frames, or 264600 bytes,
// and may be off by up to 1152 frames.
TEST_F(StreamOpen, LengthOfEveryFormatMatchesItsDuration) {
  for (const std::string& format : fixture_formats()) {
    const MediaFixture& f = sine_fixture(format, 1.5);
    ASSERT_FALSE(f.path.empty()) << format;
    const HSTREAM h = open_file(f.path);
    ASSERT_NE(h, 0u) << format;
    const std::int64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    // Each frame takes 2 bytes per sample for each channel: 4 bytes for stereo.
    const double frames = static_cast<double>(length) / (2 * f.channels);
    EXPECT_EQ(length % (2 * f.channels), 0) << format;
    EXPECT_LE(std::abs(frames - f.seconds * f.sample_rate), codec_frame(format))
        << format << " " << length;
    // Seconds and bytes agree both ways.
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, length), frames / f.sample_rate, 1e-9) << format;
    // Converting bytes to seconds and back must give the same byte count, with no rounding drift.
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, BASS_ChannelBytes2Seconds(h, length)), length) << format;
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, 1.0), byte_rate(f)) << format;
    // A freshly opened stream sits at position 0 and is stopped until it is played.
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), 0) << format;
    EXPECT_EQ(BASS_ChannelIsActive(h), static_cast<std::uint32_t>(BASS_ACTIVE_STOPPED)) << format;
    EXPECT_TRUE(BASS_StreamFree(h));
  }
}

TEST_F(StreamOpen, FileMemoryAndUrlGiveTheSameStream) {
  const MediaFixture& f = sine_fixture("mp3", 1.5);
  const std::string bytes = read_file(f.path);
  LoopbackServer server;
  server.serve("/song.mp3", bytes);

  const HSTREAM from_file = open_file(f.path);
  const HSTREAM from_memory = open_memory(bytes);
  const HSTREAM from_url = open_url(server.url("/song.mp3"));
  ASSERT_NE(from_file, 0u);
  ASSERT_NE(from_memory, 0u);
  ASSERT_NE(from_url, 0u);
  // Each open gives a handle of its own, even when the source bytes are the same.
  EXPECT_NE(from_file, from_memory);
  EXPECT_NE(from_memory, from_url);
  const std::int64_t length = BASS_ChannelGetLength(from_file, BASS_POS_BYTE);
  EXPECT_GT(length, 0);
  EXPECT_EQ(BASS_ChannelGetLength(from_memory, BASS_POS_BYTE), length);
  // The URL stream reports the full length at once, so the length comes from the announced size
  // and not from bytes already downloaded.
  EXPECT_EQ(BASS_ChannelGetLength(from_url, BASS_POS_BYTE), length);
  for (HSTREAM h : {from_file, from_memory, from_url}) EXPECT_TRUE(BASS_StreamFree(h));
}

TEST_F(StreamOpen, OffsetStartsTheStreamInsideTheSource) {
  // Two WAV files back to back: the offset of the second opens the second.
  const std::string first = read_file(sine_fixture("wav", 0.5).path);
  const std::string second = read_file(sine_fixture("wav", 1.25).path);
  const std::string both = first + second;
  const std::string path = scratch_directory() + "/both.wav";
  write_file(path, both);
  LoopbackServer server;
  server.serve("/both.wav", both, "audio/wav");
  // The first file's byte size is where the second file's RIFF header starts.
  const auto offset = static_cast<std::int64_t>(first.size());
  // 0.5 s × 44100 Hz is 22050 frames, and 1.25 s is 55125 frames, each frame 4 bytes. Opening at 0
  // sees only the first file's data chunk.
  const std::int64_t first_length = 22050 * 4;
  const std::int64_t second_length = 55125 * 4;

  struct Case {
    const char* source;
    HSTREAM whole;
    HSTREAM tail;
  } cases[] = {
      {"file", BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0),
       BASS_StreamCreateFile(0, path.c_str(), offset, 0, 0)},
      {"memory", open_memory(both), open_memory(both, offset)},
      {"url", open_url(server.url("/both.wav")),
       open_url(server.url("/both.wav"), static_cast<std::uint32_t>(offset))},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.whole, 0u) << c.source;
    ASSERT_NE(c.tail, 0u) << c.source;
    EXPECT_EQ(BASS_ChannelGetLength(c.whole, BASS_POS_BYTE), first_length) << c.source;
    EXPECT_EQ(BASS_ChannelGetLength(c.tail, BASS_POS_BYTE), second_length) << c.source;
    BASS_StreamFree(c.whole);
    BASS_StreamFree(c.tail);
  }
  // A file stream may also end before the file does.
  const HSTREAM limited = BASS_StreamCreateFile(0, path.c_str(), 0, offset, 0);
  ASSERT_NE(limited, 0u);
  EXPECT_EQ(BASS_ChannelGetLength(limited, BASS_POS_BYTE), first_length);
  BASS_StreamFree(limited);
}

// An offset of -1 and an offset equal to the source size, one past the last byte, must both be
// refused, for a file and for memory alike.
TEST_F(StreamOpen, OffsetsOutsideTheSourceFail) {
  const std::string path = sine_fixture("wav", 0.5).path;
  const std::string bytes = read_file(path);
  const auto size = static_cast<std::int64_t>(bytes.size());
  EXPECT_EQ(BASS_StreamCreateFile(0, path.c_str(), -1, 0, 0), 0u);
  EXPECT_EQ(BASS_StreamCreateFile(0, path.c_str(), size, 0, 0), 0u);
  EXPECT_EQ(open_memory(bytes, -1), 0u);
  EXPECT_EQ(open_memory(bytes, size), 0u);
}

TEST_F(StreamOpen, WhatCannotBePlayedGivesHandleZero) {
  LoopbackServer server;
  server.serve("/page.html",
               "<!DOCTYPE html>\n<html><head><title>Not found</title></head>"
               "<body><p>The song you asked for is not here.</p></body></html>\n",
               "text/html");
  server.serve("/empty.mp3", "");
  RefusedPort refused;
  const std::string directory = scratch_directory();
  // A 4096-byte run of one repeated byte, which is not a valid audio file in any format.
  const std::string garbage(4096, '\x5a');

  struct Case {
    const char* what;
    HSTREAM handle;
  } cases[] = {
      {"404", open_url(server.url("/missing.mp3"))},
      {"refused port", open_url(refused.url("/song.mp3"))},
      {"html page", open_url(server.url("/page.html"))},
      {"empty body", open_url(server.url("/empty.mp3"))},
      {"not http", open_url("ftp://127.0.0.1/song.mp3")},
      {"local file as url", open_url("file://" + sine_fixture("wav", 0.5).path)},
      {"empty url", open_url("")},
      {"null url", BASS_StreamCreateURL(nullptr, 0, 0, nullptr, nullptr)},
      {"missing file", open_file(directory + "/missing.mp3")},
      {"directory", open_file(directory)},
      {"null path", BASS_StreamCreateFile(0, nullptr, 0, 0, 0)},
      {"garbage memory", open_memory(garbage)},
      {"empty memory", BASS_StreamCreateFile(1, garbage.data(), 0, 0, 0)},
  };
  // Every failure must come back as handle 0.
  for (const Case& c : cases) EXPECT_EQ(c.handle, 0u) << c.what;
}

TEST_F(StreamOpen, NothingOpensBeforeInitOrAfterFree) {
  const std::string path = sine_fixture("wav", 0.5).path;
  // Frees the fixture's engine. Device 0 is then initialised again so that a stream opens once
  // more.
  BASS_Free();
  EXPECT_EQ(open_file(path), 0u);
  ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
  EXPECT_NE(open_file(path), 0u);
}

TEST_F(StreamOpen, Id3v1TagFromEverySource) {
  const std::string path = scratch_directory() + "/tagged.mp3";
  ASSERT_EQ(
      run_quietly({"ffmpeg", "-hide_banner", "-nostdin", "-y", "-f", "lavfi", "-i",
                   "sine=frequency=440:duration=0.5", "-c:a", "libmp3lame", "-write_id3v1", "1",
                   "-metadata", "title=Tagged Song", "-metadata", "artist=Someone", path}),
      0);
  const std::string bytes = read_file(path);
  // An ID3v1 tag is the file's last 128 bytes and starts with "TAG". This checks that ffmpeg
  // really appended one.
  ASSERT_EQ(bytes.compare(bytes.size() - 128, 3, "TAG"), 0);
  LoopbackServer server;
  server.serve("/tagged.mp3", bytes);

  for (const HSTREAM h :
       {open_file(path), open_memory(bytes), open_url(server.url("/tagged.mp3"))}) {
    ASSERT_NE(h, 0u);
    // A network stream has its tag once the end of the file has arrived.
    ASSERT_TRUE(eventually([&] { return BASS_ChannelGetTags(h, BASS_TAG_ID3) != nullptr; }));
    const char* tag = BASS_ChannelGetTags(h, BASS_TAG_ID3);
    // The tag returned is the raw 128-byte block, byte for byte.
    EXPECT_EQ(std::memcmp(tag, bytes.data() + bytes.size() - 128, 128), 0);
    // STREQ stops at the first NUL: "TAG" is followed by the title field, and the title is padded
    // with NULs.
    EXPECT_STREQ(tag, "TAGTagged Song");            // the title field ends in NULs
    EXPECT_EQ(BASS_ChannelGetTags(h, 1), nullptr);  // no other tag types
  }
  const HSTREAM untagged = open_file(sine_fixture("wav", 0.5).path);
  EXPECT_EQ(BASS_ChannelGetTags(untagged, BASS_TAG_ID3), nullptr);
}

TEST_F(StreamOpen, CallsOnUnknownHandlesFail) {
  // 0 and a value never handed out must both be rejected by every call.
  for (const std::uint32_t h : {0u, 12345u}) {
    EXPECT_FALSE(BASS_ChannelPlay(h, 1));
    EXPECT_FALSE(BASS_ChannelPause(h));
    EXPECT_FALSE(BASS_ChannelStop(h));
    EXPECT_EQ(BASS_ChannelIsActive(h), 0u);
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), -1);
    EXPECT_FALSE(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), -1);
    EXPECT_EQ(BASS_ChannelGetTags(h, BASS_TAG_ID3), nullptr);
    float levels[128];
    EXPECT_EQ(BASS_ChannelGetData(h, levels, BASS_DATA_FFT256), 0xFFFFFFFFu);
    // Bytes2Seconds reports an error as a negative number of seconds, not as -1 exactly.
    EXPECT_LT(BASS_ChannelBytes2Seconds(h, 0), 0);
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, 1.0), -1);
    EXPECT_FALSE(BASS_StreamFree(h));
  }
  const HSTREAM h = open_file(sine_fixture("wav", 0.5).path);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(BASS_ChannelGetPosition(h, 1), -1);  // bytes are the only mode
  EXPECT_EQ(BASS_ChannelGetLength(h, 1), -1);
  EXPECT_FALSE(BASS_ChannelSetPosition(h, 0, 1));
  // A negative byte position is refused even on a valid handle.
  EXPECT_FALSE(BASS_ChannelSetPosition(h, -4, BASS_POS_BYTE));
  EXPECT_LT(BASS_ChannelBytes2Seconds(h, -1), 0);
  EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, -1.0), -1);
  EXPECT_TRUE(BASS_StreamFree(h));
  EXPECT_FALSE(BASS_StreamFree(h));  // a freed handle is gone
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), -1);
}

}  // namespace
}  // namespace sonvela::testing
