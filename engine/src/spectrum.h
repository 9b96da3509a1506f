#pragma once
// The 128 magnitudes of a 256-point FFT, for level meters and spectrum bars.

#include <array>

namespace sonvela::engine {

inline constexpr int kSpectrumFrames = 256;
inline constexpr int kSpectrumBins = kSpectrumFrames / 2;

// Hann-windowed; a full-scale sine centred on a bin reads 1.0 there.
std::array<float, kSpectrumBins> spectrum256(const std::array<float, kSpectrumFrames>& samples);

}  // namespace sonvela::engine
