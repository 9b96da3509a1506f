// PlayerEngine against a recording stand-in engine: which engine function
// each operation calls, with which arguments; the two guards; the order of
// the sources; and the fatal error of a missing library or function.

#include "player/player_engine.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sonvela::player {
namespace {

const std::string kFakeDirectory = FAKE_ENGINE_DIRECTORY "/";

class PlayerEngineCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    set_fatal_error_hook([this](const std::string& message) { fatal_errors.push_back(message); });
    take_log();
  }
  void TearDown() override { set_fatal_error_hook(nullptr); }

  // The calls the engine saw since the last look.
  std::string take_log() {
    // The same file, already loaded by the player, gives the same library.
    void* library = ::dlopen((kFakeDirectory + "bass.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library) return "(not loaded)";
    auto* take = reinterpret_cast<const char* (*)()>(::dlsym(library, "fake_engine_take_log"));
    std::string log = take();
    ::dlclose(library);
    return log;
  }

  PlayerEngine player{kFakeDirectory};
  std::vector<std::string> fatal_errors;
};

TEST_F(PlayerEngineCalls, InitAndFreeWithTheirDefaults) {
  EXPECT_EQ(player.init(), 1);
  EXPECT_EQ(take_log(), "BASS_Init -1 44100 0 (nil) (nil)\n");
  int window = 0;
  player.init(0, 48000, 4, &window);
  EXPECT_EQ(take_log(),
            "BASS_Init 0 48000 4 " + (std::ostringstream() << &window).str() + " (nil)\n");
  EXPECT_EQ(player.free(), 1);
  EXPECT_EQ(take_log(), "BASS_Free\n");
}

TEST_F(PlayerEngineCalls, GuardsCallNothing) {
  player.init();  // the library is loaded: the log shows every later call
  take_log();
  EXPECT_EQ(player.create_stream(), 0u);
  EXPECT_EQ(player.create_stream("", {}, "", 5), 0u);
  EXPECT_EQ(player.play(0), 0);
  EXPECT_EQ(player.play(0, false), 0);
  EXPECT_EQ(take_log(), "");
}

TEST_F(PlayerEngineCalls, SourcesAreTriedFileThenMemoryThenUrl) {
  const std::string file = std::string(FAKE_ENGINE_DIRECTORY) + "/bass.dll";  // any existing file
  const std::string missing = std::string(FAKE_ENGINE_DIRECTORY) + "/missing.mp3";
  const Bytes memory = {0x49, 0x44, 0x33};
  const Text url = "http://127.0.0.1/song.mp3";
  struct Case {
    Text file_path;
    Bytes memory;
    Text url;
    int offset;
    StreamHandle handle;
    std::string call;
  } cases[] = {
      {file, memory, url, 0, 11, "BASS_StreamCreateFile 0 " + file + " 0 0 0\n"},
      {missing, memory, url, 0, 12, "BASS_StreamCreateFile 1 73 0 3 0\n"},
      {missing, {}, url, 0, 13, "BASS_StreamCreateURL http://127.0.0.1/song.mp3 0 0 (nil) (nil)\n"},
      {FAKE_ENGINE_DIRECTORY,
       {},
       url,
       0,
       13,
       "BASS_StreamCreateURL http://127.0.0.1/song.mp3 0 0 (nil) (nil)\n"},
      {"", {}, url, 7, 13, "BASS_StreamCreateURL http://127.0.0.1/song.mp3 7 0 (nil) (nil)\n"},
      // The 32-bit offset reaches the file and memory openers sign-extended.
      {file, {}, "", -1, 11, "BASS_StreamCreateFile 0 " + file + " -1 0 0\n"},
      {"", memory, "", -1, 12, "BASS_StreamCreateFile 1 73 -1 3 0\n"},
      {missing, {}, "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(player.create_stream(c.file_path, c.memory, c.url, c.offset), c.handle) << c.call;
    EXPECT_EQ(take_log(), c.call);
  }
}

TEST_F(PlayerEngineCalls, FilePathsAreConvertedForTheFileSystem) {
  // "歌.mp3" in GBK; the file system holds UTF-8 names.
  const std::string dir = ::testing::TempDir() + "player-engine-gbk";
  std::filesystem::create_directories(dir);
  const std::string utf8 = dir + "/\xE6\xAD\x8C.mp3";
  std::ofstream(utf8) << "x";
  EXPECT_EQ(player.create_stream(Text(dir + "/\xB8\xE8.mp3")), 11u);
  EXPECT_EQ(take_log(), "BASS_StreamCreateFile 0 " + utf8 + " 0 0 0\n");
  std::filesystem::remove_all(dir);
}

TEST_F(PlayerEngineCalls, ChannelOperationsPassTheirArguments) {
  struct Case {
    std::function<void()> call;
    std::string expected;
  } cases[] = {
      {[&] { EXPECT_EQ(player.play(11), 1); }, "BASS_ChannelPlay 11 1\n"},
      {[&] { player.play(11, false); }, "BASS_ChannelPlay 11 0\n"},
      {[&] { player.pause(11); }, "BASS_ChannelPause 11\n"},
      {[&] { player.stop(11); }, "BASS_ChannelStop 11\n"},
      {[&] { EXPECT_EQ(player.get_position(11), 4096); }, "BASS_ChannelGetPosition 11 0\n"},
      {[&] { player.set_position(11, 123456789012); },
       "BASS_ChannelSetPosition 11 123456789012 0\n"},
      {[&] { EXPECT_EQ(player.get_length(11), -1); }, "BASS_ChannelGetLength 11 0\n"},
      {[&] { EXPECT_EQ(player.is_active(11), kActivityPaused); }, "BASS_ChannelIsActive 11\n"},
      {[&] { player.stream_free(11); }, "BASS_StreamFree 11\n"},
      {[&] { player.set_volume(0.5f); }, "BASS_SetVolume 0.50\n"},
      {[&] { EXPECT_DOUBLE_EQ(player.bytes_to_seconds(11, 176400), 1.0); },
       "BASS_ChannelBytes2Seconds 11 176400\n"},
      {[&] { EXPECT_EQ(player.seconds_to_bytes(11, 2.0), 352800); },
       "BASS_ChannelSeconds2Bytes 11 2.000\n"},
      {[&] { EXPECT_EQ(player.get_tags(11), "TAGdirectory"); }, "BASS_ChannelGetTags 11 0\n"},
      {[&] { EXPECT_EQ(player.get_tags(12), ""); }, "BASS_ChannelGetTags 12 0\n"},
  };
  for (const Case& c : cases) {
    c.call();
    EXPECT_EQ(take_log(), c.expected);
  }
  EXPECT_TRUE(fatal_errors.empty());
}

TEST_F(PlayerEngineCalls, GetDataReplacesTheLevelsWithAFreshBuffer) {
  std::array<float, 128> levels;
  levels.fill(9.0f);
  EXPECT_EQ(player.get_data(11, levels), 512);
  EXPECT_EQ(take_log(), "BASS_ChannelGetData 11 0x80000000\n");
  for (std::size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(levels[i], i == 5 ? 0.25f : 0.0f) << i;
  levels.fill(9.0f);
  EXPECT_EQ(player.get_data(99, levels), -1);  // failed: nothing written, zeros remain
  for (const float level : levels) EXPECT_EQ(level, 0.0f);
}

TEST_F(PlayerEngineCalls, MissingFunctionIsFatalAtEachCallThatNeedsIt) {
  EXPECT_EQ(player.get_volume(), -1.0f);
  ASSERT_EQ(fatal_errors.size(), 1u);
  EXPECT_NE(fatal_errors[0].find("BASS_GetVolume"), std::string::npos);
  EXPECT_NE(fatal_errors[0].find("bass.dll"), std::string::npos);
  player.get_volume();
  EXPECT_EQ(fatal_errors.size(), 2u);
  player.set_volume(1.0f);  // other functions are unaffected
  EXPECT_EQ(fatal_errors.size(), 2u);
}

TEST_F(PlayerEngineCalls, MissingLibraryIsFatalAndNamesIt) {
  PlayerEngine nowhere("/nonexistent-directory/", "sonvela-no-such-engine.so");
  EXPECT_EQ(nowhere.init(), 0);
  EXPECT_EQ(nowhere.create_stream("", {}, "http://127.0.0.1/x.mp3"), 0u);
  EXPECT_EQ(nowhere.get_position(5), -1);
  ASSERT_EQ(fatal_errors.size(), 3u);
  for (const auto& message : fatal_errors)
    EXPECT_NE(message.find("sonvela-no-such-engine.so"), std::string::npos);
  // Guards still make no call, so no error either.
  EXPECT_EQ(nowhere.play(0), 0);
  EXPECT_EQ(fatal_errors.size(), 3u);
}

TEST(PlayerEngineFatalError, DefaultHookReportsOnStandardErrorAndEnds) {
  set_fatal_error_hook(nullptr);
  EXPECT_EXIT(PlayerEngine("/nonexistent-directory/", "sonvela-no-such-engine.so").init(),
              ::testing::ExitedWithCode(1), "sonvela-no-such-engine.so");
}

TEST(PlayerEngineColour, ComponentsOfBgrColours) {
  const struct {
    std::uint32_t colour;
    int component;
    int value;
  } cases[] = {
      {0x00332211, 1, 0x11}, {0x00332211, 2, 0x22}, {0x00332211, 3, 0x33}, {0x00332211, 0, 0},
      {0x00332211, 4, 0},    {0xFFFFFFFF, 3, 0xFF}, {0x00000000, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlayerEngine::color_component(c.colour, c.component), c.value);
}

// Records what draw_spectrum paints.
class RecordingCanvas : public SpectrumCanvas {
 public:
  struct Rect {
    int x, y, w, h;
    std::uint32_t colour;
  };
  int width() const override { return 256; }
  int height() const override { return 100; }
  void fill_rect(int x, int y, int w, int h, std::uint32_t colour) override {
    rects.push_back({x, y, w, h, colour});
  }
  std::vector<Rect> rects;
};

TEST_F(PlayerEngineCalls, SpectrumBarsWithFallingPeaks) {
  const SpectrumStyle style{0x000000, 0x00FF00, 0xFFFFFF, 10};
  RecordingCanvas first;
  player.draw_spectrum(11, first, style);
  // Background, then bin 5 (level 0.25: sqrt * 3 * 100 = 150, clipped to
  // the full height) as a bar and its peak mark.
  ASSERT_EQ(first.rects.size(), 3u);
  EXPECT_EQ(first.rects[0].colour, 0x000000u);
  EXPECT_EQ(first.rects[0].w, 256);
  EXPECT_EQ(first.rects[1].colour, 0x00FF00u);
  EXPECT_EQ(first.rects[1].x, 10);
  EXPECT_EQ(first.rects[1].h, 100);
  EXPECT_EQ(first.rects[2].colour, 0xFFFFFFu);

  // The stream falls silent (the engine fails for handle 12: zero levels):
  // no bar, and the peak sinks by peak_fall each time.
  RecordingCanvas second;
  player.draw_spectrum(12, second, style);
  ASSERT_EQ(second.rects.size(), 2u);
  EXPECT_EQ(second.rects[1].colour, 0xFFFFFFu);
  EXPECT_EQ(second.rects[1].y, 100 - 1 - 90);
  RecordingCanvas third;
  player.draw_spectrum(12, third, style);
  EXPECT_EQ(third.rects[1].y, 100 - 1 - 80);
}

}  // namespace
}  // namespace sonvela::player
