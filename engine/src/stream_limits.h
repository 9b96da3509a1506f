#pragma once
// What the engine accepts from a stream before it sizes anything by it. A
// header is outside input: a broken or hostile file can claim any sample
// rate, channel count or length, and buffers, resamplers and positions are
// sized and scaled by those claims. Values outside what real audio uses are
// refused, at open and whenever the decoder reports a new format.

#include <cstdint>

namespace sonvela::engine {

// The highest rate real audio uses (DXD and high-rate studio masters) and the
// most channels of any container format the engine plays.
inline constexpr int kMaxSampleRate = 768000;
inline constexpr int kMaxChannels = 32;

// Longer announced lengths are treated as unknown: no song lasts a year, and
// positions in bytes must stay far from overflowing.
inline constexpr std::int64_t kMaxLengthSeconds = 365LL * 24 * 60 * 60;

inline bool acceptable_rate(int rate) { return rate > 0 && rate <= kMaxSampleRate; }
inline bool acceptable_channels(int channels) { return channels > 0 && channels <= kMaxChannels; }
inline bool acceptable_format(int rate, int channels) {
  return acceptable_rate(rate) && acceptable_channels(channels);
}

}  // namespace sonvela::engine
