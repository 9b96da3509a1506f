#include "spectrum.h"

#include <cmath>
#include <numbers>

#include "ffmpeg_functions.h"

namespace sonvela::engine {

std::array<float, kSpectrumBins> spectrum256(const std::array<float, kSpectrumFrames>& samples) {
  constexpr int n = kSpectrumFrames;
  std::array<float, kSpectrumBins> levels{};
  AVTXContext* tx = nullptr;
  av_tx_fn transform = nullptr;
  const float scale = 1.0f;
  if (!load_ffmpeg() || ffmpeg().av_tx_init(&tx, &transform, AV_TX_FLOAT_FFT, 0, n, &scale, 0) < 0)
    return levels;
  // FFmpeg's SIMD transforms load whole vectors: the buffers must be aligned
  // as av_malloc would align them.
  alignas(64) std::array<AVComplexFloat, n> in{};
  alignas(64) std::array<AVComplexFloat, n> out{};
  for (int i = 0; i < n; ++i) {
    const float window = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * i / n);
    in[i].re = samples[i] * window;
    in[i].im = 0.0f;
  }
  transform(tx, out.data(), in.data(), sizeof(AVComplexFloat));
  ffmpeg().av_tx_uninit(&tx);
  // A sine of amplitude A gives A * n / 4 in its bin after the Hann window.
  for (int k = 0; k < kSpectrumBins; ++k) levels[k] = std::hypot(out[k].re, out[k].im) * 4.0f / n;
  return levels;
}

}  // namespace sonvela::engine
