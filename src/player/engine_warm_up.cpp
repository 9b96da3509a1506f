#include "player/engine_warm_up.h"

#include <cstdint>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/diagnostic_log.h"

namespace sonvela::player {
namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::uint16_t kChannels = 1;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint32_t kSamples = kRate / 10;
constexpr std::uint32_t kDataBytes = kSamples * kChannels * kBitsPerSample / 8;

void put(Bytes& out, std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }

// Little-endian, as RIFF stores numbers.
void put(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes make_silent_wav() {
  constexpr std::uint32_t kFormatBytes = 16;
  constexpr std::uint16_t kPcm = 1;
  Bytes wav;
  put(wav, "RIFF");
  put(wav, 4 + (8 + kFormatBytes) + (8 + kDataBytes), 4);
  put(wav, "WAVE");
  put(wav, "fmt ");
  put(wav, kFormatBytes, 4);
  put(wav, kPcm, 2);
  put(wav, kChannels, 2);
  put(wav, kRate, 4);
  put(wav, kRate * kChannels * kBitsPerSample / 8, 4);  // bytes a second
  put(wav, kChannels * kBitsPerSample / 8, 2);          // bytes a frame
  put(wav, kBitsPerSample, 2);
  put(wav, "data");
  put(wav, kDataBytes, 4);
  wav.resize(wav.size() + kDataBytes, 0);
  return wav;
}

}  // namespace

const Bytes& silent_wav() {
  static const Bytes wav = make_silent_wav();
  return wav;
}

bool warm_up_engine(PlayerEngine& player) {
  const StreamHandle stream = player.create_stream({}, silent_wav());
  platform::log_eventf("engine warmed up: %s",
                       stream != 0 ? "a stream opened" : "no stream opened");
  if (stream == 0) return false;
  player.stream_free(stream);
  return true;
}

void warm_up_engine_in_background(PlayerEngine& player) {
  try {
    std::thread([&player] { warm_up_engine(player); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the first song pays for it instead.
  }
}

}  // namespace sonvela::player
