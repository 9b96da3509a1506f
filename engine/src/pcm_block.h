#pragma once
// A run of decoded audio on its way to the output: float stereo samples at
// the output rate, with the span of the stream's own frames they came from,
// so that what has been handed to the output can be told in the stream's
// own units.

#include <cstdint>
#include <vector>

namespace sonvela::engine {

inline constexpr int kOutputChannels = 2;

struct PcmBlock {
  std::int64_t native_start = 0;   // first stream frame covered
  std::int64_t native_frames = 0;  // stream frames covered
  std::vector<float> samples;      // interleaved, kOutputChannels per frame
  std::uint64_t serial = 0;        // which seek generation produced it
  std::int64_t consumed = 0;       // output frames already handed out

  std::int64_t frames() const {
    return static_cast<std::int64_t>(samples.size()) / kOutputChannels;
  }
  std::int64_t remaining() const { return frames() - consumed; }
  // The stream frame reached when `consumed` output frames have been used.
  std::int64_t native_at_consumed() const {
    const std::int64_t f = frames();
    return f == 0 ? native_start + native_frames : native_start + native_frames * consumed / f;
  }
};

}  // namespace sonvela::engine
