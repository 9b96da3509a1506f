#pragma once
// PlayerEngine: the client's one path to the audio engine library.
//
// Every operation calls one engine function, filling in defaults; the
// object keeps no stream state (callers hold the stream handle). The engine
// library is loaded on the first call of any operation: from the directory
// given at construction first (by full path), otherwise by the system's
// usual library search. Each function is bound by its exported name on its
// first call and kept. A missing library or function is a fatal error,
// reported through the fatal-error hook at that function's first call.
//
// Start-up, in this order (the application's run_client):
//   PlayerEngine player;                // looks in engine_library_directory()
//   set_fatal_error_hook(show_message); // optional: how a fatal error is shown
//   install_engine_library();           // engine_library.h
//   player.init();                      // loads the engine; default output
// and at the end player.free().
//
// Conventions are the engine's: handle 0 means no stream, positions and
// lengths are bytes of 16-bit PCM with -1 for failure, success flags are
// nonzero, activity is 0 stopped, 1 playing, 2 stalled, 3 paused.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "player/engine_library.h"
#include "text/text.h"

namespace sonvela::player {

using StreamHandle = std::uint32_t;

inline constexpr std::uint32_t kActivityStopped = 0;
inline constexpr std::uint32_t kActivityPaused = 3;

// Shows a fatal engine error (the message names the library or function)
// and normally ends the program. The default writes the message to standard
// error and exits with status 1. If a hook returns, the call that failed
// returns the engine's failure value.
using FatalErrorHook = std::function<void(const std::string& message)>;
void set_fatal_error_hook(FatalErrorHook hook);

// Where draw_spectrum paints; the application adapts its picture box.
// Colours are 0x00BBGGRR.
class SpectrumCanvas {
 public:
  virtual ~SpectrumCanvas() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual void fill_rect(int x, int y, int width, int height, std::uint32_t colour) = 0;
};

struct SpectrumStyle {
  std::uint32_t background = 0x00000000;
  std::uint32_t bar = 0x0000C000;
  std::uint32_t peak = 0x00FFFFFF;
  int peak_fall = 1;  // pixels a peak mark sinks per drawing
};

class PlayerEngine {
 public:
  // Looks for the engine first in engine_library_directory().
  PlayerEngine();
  // Looks for `library_name` first in `library_directory` (ending in "/";
  // empty for none), then by the usual library search.
  explicit PlayerEngine(std::string library_directory,
                        std::string library_name = kEngineLibraryName);
  // Releases the object's own memory only: streams are neither stopped nor
  // freed, the engine is not freed and stays loaded.
  ~PlayerEngine();
  PlayerEngine(const PlayerEngine&) = delete;
  PlayerEngine& operator=(const PlayerEngine&) = delete;

  const std::string& library_directory() const { return directory_; }

  // device -1: the system's default output (the engine falls back to its
  // no-sound clock when there is none); 0: no sound.
  int init(int device = -1, int frequency = 44100, int flags = 0, void* window = nullptr);
  int free();

  // Opens the first source given: an existing file, else memory, else a URL;
  // 0 without an engine call when all three are empty. A file path is in
  // the system code page and is converted for the file system. `memory` is
  // read in place: it must stay alive, unchanged, until the stream is freed.
  // `offset` is where the stream starts inside the source.
  StreamHandle create_stream(const Text& file_path = {}, const Bytes& memory = {},
                             const Text& stream_url = {}, int offset = 0);

  // No engine call, and 0, for handle 0. `restart` plays from the start;
  // false resumes a paused stream where it stopped.
  int play(StreamHandle handle, bool restart = true);
  int pause(StreamHandle handle);
  int stop(StreamHandle handle);
  std::int64_t get_position(StreamHandle handle);
  int set_position(StreamHandle handle, std::int64_t byte_position);
  std::int64_t get_length(StreamHandle handle);
  // A copy of the ID3 tag text; empty when there is none.
  Text get_tags(StreamHandle handle);
  std::uint32_t is_active(StreamHandle handle);
  int stream_free(StreamHandle handle);
  // The 128 levels of a 256-sample FFT; `levels` is replaced by a fresh
  // buffer the engine filled (zeros when it failed). The engine's count, -1
  // on failure.
  int get_data(StreamHandle handle, std::array<float, 128>& levels);
  int set_volume(float volume);
  float get_volume();
  double bytes_to_seconds(StreamHandle handle, std::int64_t byte_position);
  std::int64_t seconds_to_bytes(StreamHandle handle, double seconds);

  // Red (1), green (2) or blue (3) of a 0x00BBGGRR colour; 0 otherwise.
  static int color_component(std::uint32_t colour, int component);

  // Draws the stream's 128 FFT levels as bars across the canvas, with peak
  // marks that fall back slowly.
  void draw_spectrum(StreamHandle handle, SpectrumCanvas& canvas, const SpectrumStyle& style = {});

 private:
  enum Function {
    kInit,
    kFree,
    kStreamCreateFile,
    kStreamCreateURL,
    kChannelPlay,
    kChannelPause,
    kChannelStop,
    kChannelGetPosition,
    kChannelSetPosition,
    kChannelGetLength,
    kChannelGetTags,
    kChannelIsActive,
    kStreamFree,
    kChannelGetData,
    kSetVolume,
    kGetVolume,
    kChannelBytes2Seconds,
    kChannelSeconds2Bytes,
    kFunctionCount
  };
  // The engine function, bound on first use; nullptr (after the fatal-error
  // hook) when the library or the function is missing.
  template <typename F>
  F* bind(Function which, const char* name);
  void* load_function(Function which, const char* name);

  std::string directory_;
  std::string name_;
  std::mutex load_mutex_;
  std::atomic<void*> library_{nullptr};
  std::array<std::atomic<void*>, kFunctionCount> functions_{};

  // Drawing state of draw_spectrum.
  std::array<float, 128> bars_{};
  std::array<float, 128> peaks_{};
};

}  // namespace sonvela::player
