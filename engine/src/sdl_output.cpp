#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio_output.h"
#include "pcm_block.h"
#include "quiet_alsa.h"
#include "sdl_functions.h"

namespace sonvela::engine {
namespace {

constexpr const char* kMixerName = "Sonvela";
constexpr Uint16 kPeriodFrames = 1024;

// Taking SDL's audio down waits for its device-watching thread, which the
// ALSA driver lets sleep 100 ms between looks. After a failed open nobody
// needs the subsystem any more, so it is taken down on a thread of its own
// and the caller goes on to its fall-back at once. Every later bring-up or
// take-down of the subsystem, and BASS_Free, waits for that thread first.
class PendingQuit {
 public:
  ~PendingQuit() { wait(); }  // at exit or when the engine is unloaded

  void wait() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) thread_.join();
  }

  // `quiet` keeps ALSA silent until the subsystem is down.
  void start(std::unique_ptr<QuietAlsa> quiet) {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) thread_.join();
    try {
      thread_ = std::thread([quiet = std::move(quiet)]() mutable {
        sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdl().SDL_TLSCleanup();
        quiet.reset();
      });
    } catch (...) {
      const QuietAlsa again;                    // `quiet` went with the thread that never started
      sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);  // no thread to spare: wait here
    }
  }

 private:
  std::mutex mutex_;
  std::thread thread_;
};

// Constructed when the engine is loaded, so destroyed after the engine
// object, whose destructor may still close an output.
PendingQuit pending_quit;

class SdlOutput final : public AudioOutput {
 public:
  explicit SdlOutput(Render render) : render_(std::move(render)) {}
  ~SdlOutput() override {
    if (device_ != 0) {
      sdl().SDL_CloseAudioDevice(device_);  // waits for a running callback
      sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else if (subsystem_) {
      pending_quit.start(std::move(quiet_alsa_));
    }
  }

  bool open(int device, int rate) {
    // SDL's audio brings up its event subsystem, which would otherwise take
    // over SIGINT and SIGTERM of the whole process.
    sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The name the system's mixer shows for the program and its stream.
    sdl().SDL_SetHint(SDL_HINT_APP_NAME, kMixerName);
    sdl().SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, kMixerName);
    sdl().SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, kMixerName);
    if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    std::optional<std::string> name;
    if (device >= 1) {
      const char* n = sdl().SDL_GetAudioDeviceName(device - 1, 0);
      if (!n || device - 1 >= sdl().SDL_GetNumAudioDevices(0)) return false;
      name = n;
    }
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = kOutputChannels;
    want.samples = kPeriodFrames;
    want.callback = &SdlOutput::pull;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = sdl().SDL_OpenAudioDevice(name ? name->c_str() : nullptr, 0, &want, &have,
                                        SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) return false;
    rate_ = have.freq;
    return true;
  }

  int rate() const override { return rate_; }
  void start() override { sdl().SDL_PauseAudioDevice(device_, 0); }

 private:
  static void pull(void* self, Uint8* stream, int bytes) {
    auto* out = reinterpret_cast<float*>(stream);
    const int frames = bytes / static_cast<int>(kOutputChannels * sizeof(float));
    std::fill_n(out, frames * kOutputChannels, 0.0f);
    static_cast<SdlOutput*>(self)->render_(out, frames);
  }

  // First in, last out: covers SDL's whole use of ALSA, including a
  // take-down after a failed open.
  std::unique_ptr<QuietAlsa> quiet_alsa_ = std::make_unique<QuietAlsa>();
  Render render_;
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  int rate_ = 0;
};

}  // namespace

void finish_sdl_audio() { pending_quit.wait(); }

void end_sdl_thread() {
  if (load_sdl()) sdl().SDL_TLSCleanup();
}

std::unique_ptr<AudioOutput> open_sdl_output(int device, int rate, AudioOutput::Render render) {
  if (!load_sdl()) return nullptr;
  pending_quit.wait();  // before this output silences ALSA, which the pending take-down ends with
  auto output = std::make_unique<SdlOutput>(std::move(render));
  if (!output->open(device, rate)) return nullptr;
  return output;
}

}  // namespace sonvela::engine
