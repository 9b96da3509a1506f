#pragma once
// Real pictures for tests and benchmarks, encoded with the same libraries a
// browser or tagger would use (libjpeg-turbo, libpng).

#include <string>

namespace sonvela::catalog::testing {

// A JPEG of one colour (0xRRGGBB).
std::string solid_jpeg(int width, int height, unsigned rgb);

// A PNG of one colour (0xRRGGBB).
std::string solid_png(int width, int height, unsigned rgb);

// A JPEG of random pixels at the best quality: large for its size in
// pixels, like a scanned cover straight from a camera.
std::string noise_jpeg(int width, int height, unsigned seed);

}  // namespace sonvela::catalog::testing
