// The exported C functions. Each looks the handle up and hands the work to
// the channel or the engine; no exception ever crosses into the caller.

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "bass_engine.h"
#include "channel.h"
#include "demuxer.h"
#include "diagnostic_log.h"
#include "engine.h"
#include "media_input.h"
#include "spectrum.h"

using sonvela::engine::Channel;
using sonvela::engine::Demuxer;
using sonvela::engine::Engine;
using sonvela::engine::Interrupt;

namespace {

// Opening a URL may take three network waits in all (connect, the header,
// the first frames), however each of them goes.
constexpr int kOpenBudgetWaits = 3;
constexpr std::uint32_t kDataFailed = std::numeric_limits<std::uint32_t>::max();

template <typename F, typename R>
R guarded(R failure, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

HSTREAM register_stream(std::unique_ptr<Interrupt> interrupt, std::unique_ptr<Demuxer> demuxer,
                        const Engine::Session& session, const char* source) {
  const int rate = demuxer->sample_rate();
  const int channels = demuxer->channels();
  const std::int64_t length = demuxer->length_frames();
  auto channel = Channel::start(std::move(interrupt), std::move(demuxer), session.output_rate);
  if (!channel) return 0;
  const HSTREAM handle = Engine::instance().add(std::move(channel), session);
  if (handle != 0) {
    sonvela::engine::log_eventf("stream %u opened from %s: %d Hz, %d channels, %lld frames", handle,
                                source, rate, channels, static_cast<long long>(length));
  }
  return handle;
}

}  // namespace

extern "C" {

BASS_BOOL BASS_Init(int32_t device, uint32_t freq, uint32_t, void*, const void*) {
  return guarded(0, [&] { return Engine::instance().init(device, freq) ? 1 : 0; });
}

BASS_BOOL BASS_Free(void) {
  return guarded(0, [] { return Engine::instance().free() ? 1 : 0; });
}

BASS_BOOL BASS_SetVolume(float volume) {
  return guarded(0, [&] { return Engine::instance().set_volume(volume) ? 1 : 0; });
}

float BASS_GetVolume(void) {
  return guarded(-1.0f, [] { return Engine::instance().volume(); });
}

HSTREAM BASS_StreamCreateFile(BASS_BOOL mem, const void* file, int64_t offset, int64_t length,
                              uint32_t) {
  return guarded(HSTREAM{0}, [&]() -> HSTREAM {
    const auto session = Engine::instance().session();
    if (!session || !file) return 0;
    auto input =
        mem ? sonvela::engine::open_memory_input(file, offset, length)
            : sonvela::engine::open_file_input(static_cast<const char*>(file), offset, length);
    if (!input) {
      sonvela::engine::log_event(
          mem ? "memory stream refused: empty or outside its range"
              : "file stream refused: cannot be read, or empty from its offset");
      return 0;
    }
    auto demuxer = Demuxer::open(std::move(input), nullptr);
    if (!demuxer) return 0;
    return register_stream(std::make_unique<Interrupt>(), std::move(demuxer), *session,
                           mem ? "memory" : "a file");
  });
}

HSTREAM BASS_StreamCreateURL(const char* url, uint32_t offset, uint32_t, DOWNLOADPROC* proc,
                             void* user) {
  return guarded(HSTREAM{0}, [&]() -> HSTREAM {
    const auto session = Engine::instance().session();
    if (!session || !url) return 0;
    const std::chrono::milliseconds timeout = Engine::instance().network_timeout();
    auto interrupt = std::make_unique<Interrupt>();
    interrupt->arm_phase(kOpenBudgetWaits * timeout);
    auto input = sonvela::engine::open_url_input(url, offset, proc, user, *interrupt, timeout);
    auto demuxer = Demuxer::open(std::move(input), interrupt.get());
    interrupt->disarm_phase();
    if (!demuxer) return 0;
    return register_stream(std::move(interrupt), std::move(demuxer), *session, "a url");
  });
}

BASS_BOOL BASS_StreamFree(HSTREAM handle) {
  return guarded(0, [&] {
    auto channel = Engine::instance().take(handle);
    if (!channel) return 0;
    channel->shut_down();
    return 1;
  });
}

BASS_BOOL BASS_ChannelPlay(uint32_t handle, BASS_BOOL restart) {
  return guarded(0, [&] {
    auto channel = Engine::instance().find(handle);
    return channel && channel->play(restart != 0) ? 1 : 0;
  });
}

BASS_BOOL BASS_ChannelPause(uint32_t handle) {
  return guarded(0, [&] {
    auto channel = Engine::instance().find(handle);
    return channel && channel->pause() ? 1 : 0;
  });
}

BASS_BOOL BASS_ChannelStop(uint32_t handle) {
  return guarded(0, [&] {
    auto channel = Engine::instance().find(handle);
    return channel && channel->stop() ? 1 : 0;
  });
}

uint32_t BASS_ChannelIsActive(uint32_t handle) {
  return guarded(uint32_t{0}, [&] {
    auto channel = Engine::instance().find(handle);
    return channel ? channel->activity() : uint32_t{BASS_ACTIVE_STOPPED};
  });
}

int64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode) {
  return guarded(int64_t{-1}, [&]() -> int64_t {
    auto channel = Engine::instance().find(handle);
    if (!channel || mode != BASS_POS_BYTE) return -1;
    return channel->position_bytes();
  });
}

BASS_BOOL BASS_ChannelSetPosition(uint32_t handle, int64_t position, uint32_t mode) {
  return guarded(0, [&] {
    auto channel = Engine::instance().find(handle);
    if (!channel || mode != BASS_POS_BYTE) return 0;
    return channel->set_position_bytes(position) ? 1 : 0;
  });
}

int64_t BASS_ChannelGetLength(uint32_t handle, uint32_t mode) {
  return guarded(int64_t{-1}, [&]() -> int64_t {
    auto channel = Engine::instance().find(handle);
    if (!channel || mode != BASS_POS_BYTE) return -1;
    return channel->length_bytes();
  });
}

const char* BASS_ChannelGetTags(uint32_t handle, uint32_t tags) {
  return guarded(static_cast<const char*>(nullptr), [&]() -> const char* {
    auto channel = Engine::instance().find(handle);
    if (!channel || tags != BASS_TAG_ID3) return nullptr;
    return channel->id3v1_tag();
  });
}

uint32_t BASS_ChannelGetData(uint32_t handle, void* buffer, uint32_t length) {
  return guarded(kDataFailed, [&]() -> uint32_t {
    auto channel = Engine::instance().find(handle);
    if (!channel || !buffer) return kDataFailed;
    if (length == BASS_DATA_FFT256) {
      const auto levels = sonvela::engine::spectrum256(channel->upcoming_mono());
      std::memcpy(buffer, levels.data(), sizeof levels);
      return static_cast<uint32_t>(sizeof levels);
    }
    if (length & BASS_DATA_FFT256) return kDataFailed;  // no other flags
    const std::int64_t frame_bytes = sonvela::engine::kOutputChannels * sizeof(float);
    const std::int64_t copied =
        channel->upcoming_samples(static_cast<float*>(buffer), length / frame_bytes);
    return static_cast<uint32_t>(copied * frame_bytes);
  });
}

double BASS_ChannelBytes2Seconds(uint32_t handle, int64_t position) {
  return guarded(-1.0, [&] {
    auto channel = Engine::instance().find(handle);
    if (!channel || position < 0) return -1.0;
    return static_cast<double>(position) /
           (static_cast<double>(channel->block_align()) * channel->sample_rate());
  });
}

int64_t BASS_ChannelSeconds2Bytes(uint32_t handle, double seconds) {
  return guarded(int64_t{-1}, [&]() -> int64_t {
    auto channel = Engine::instance().find(handle);
    if (!channel || !(seconds >= 0.0) || seconds > 1e9) return -1;
    return std::llround(seconds * channel->sample_rate()) * channel->block_align();
  });
}

}  // extern "C"
