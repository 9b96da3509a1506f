#pragma once
// Audio output drivers behind one interface: the output pulls mixed frames
// from the engine at its own pace. The system's outputs go through SDL2; the
// no-sound output pulls against the engine's own clock, so that channels on
// it still play in real time.

#include <functional>
#include <memory>

namespace sonvela::engine {

class AudioOutput {
 public:
  // Fills `frames` interleaved stereo float frames; `out` arrives zeroed.
  using Render = std::function<void(float* out, int frames)>;

  virtual ~AudioOutput() = default;  // stops pulling: once it returns, render is never called again
  virtual int rate() const = 0;
  // Begins pulling.
  virtual void start() = 0;
};

// How the no-sound device paces its pulls: in real time, or untimed, a
// period at a time with only a short pause between them (for tests that do
// not measure pace, which then need not wait for songs to play out).
enum class NullPace { real_time, untimed };

// The no-sound device.
std::unique_ptr<AudioOutput> open_null_output(int rate, AudioOutput::Render render,
                                              NullPace pace = NullPace::real_time);

// `device` -1 for the system's default output, n >= 1 for its n-th output;
// nullptr when there is no such output.
std::unique_ptr<AudioOutput> open_sdl_output(int device, int rate, AudioOutput::Render render);

// Waits until SDL's audio is down after a failed open_sdl_output, which
// takes it down in the background.
void finish_sdl_audio();

// Frees what SDL keeps for the calling thread (its last error text), for a
// thread of the engine's own that opened an SDL output and now ends.
void end_sdl_thread();

}  // namespace sonvela::engine
