// Arbitrary bytes as a memory stream through the exported functions: open,
// let the threads decode, read the spectrum, seek, free; then again with a
// length argument that cuts the bytes short.

#include <cstdint>
#include <cstdlib>
#include <thread>

#include "bass_engine.h"
#include "engine.h"

namespace {

void open_and_play(const std::uint8_t* data, std::int64_t size) {
  const HSTREAM h = BASS_StreamCreateFile(1, data, 0, size, 0);
  if (h == 0) return;
  const std::int64_t length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
  float levels[128];
  BASS_ChannelPlay(h, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (BASS_ChannelGetData(h, levels, BASS_DATA_FFT256) != sizeof levels) std::abort();
  if (length > 0) {
    // The stream may have ended meanwhile with a shorter exact length, which
    // then refuses the seek; either way the position stays within it.
    BASS_ChannelSetPosition(h, length / 2, BASS_POS_BYTE);
    const std::int64_t position = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
    if (position < 0 || position > BASS_ChannelGetLength(h, BASS_POS_BYTE)) std::abort();
  }
  BASS_ChannelGetTags(h, BASS_TAG_ID3);
  if (!BASS_StreamFree(h)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Untimed, so that each input plays further in the moment it is given.
  static const bool initialised =
      (sonvela::engine::Engine::instance().set_null_pace(sonvela::engine::NullPace::untimed),
       BASS_Init(BASS_DEVICE_NOSOUND, 44100, 0, nullptr, nullptr) != 0);
  if (!initialised) std::abort();
  const auto whole = static_cast<std::int64_t>(size);
  open_and_play(data, whole);
  // A length argument shorter than the bytes the header describes: the
  // stream ends early wherever its tables point.
  if (whole > 1) open_and_play(data, whole / 2);
  return 0;
}
