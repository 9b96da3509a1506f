/*
 * Turns in-memory RGB pixels into JPEG bytes through libjpeg-turbo and PNG bytes through libpng's
 * simplified write API. solid_pixels, or the random fill in noise_jpeg, makes a tightly packed
 * buffer of width × height × 3 bytes, one byte per channel. jpeg_of or solid_png then encodes that
 * buffer into a std::string holding a whole file. An encoding failure throws std::runtime_error.
 */
#include "fixture_pictures.h"

#include <png.h>
#include <turbojpeg.h>

#include <random>
#include <stdexcept>
#include <vector>

namespace sonvela::catalog::testing {
namespace {

// Splits 0xRRGGBB into three bytes; the cast keeps the low eight bits of each shift. For example,
// 0x336699 gives 0x33, 0x66, 0x99 for every pixel.
std::vector<unsigned char> solid_pixels(int width, int height, unsigned rgb) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = static_cast<unsigned char>(rgb >> 16);
    pixels[i + 1] = static_cast<unsigned char>(rgb >> 8);
    pixels[i + 2] = static_cast<unsigned char>(rgb);
  }
  return pixels;
}

std::string jpeg_of(const std::vector<unsigned char>& pixels, int width, int height, int quality) {
  tjhandle encoder = tjInitCompress();
  unsigned char* output = nullptr;
  unsigned long size = 0;
  // Pitch 0 tells the encoder that rows are packed at width × 3 bytes. TJSAMP_444 keeps full
  // colour resolution. The encoder allocates the output, and the bytes are copied into a string
  // before tjFree releases that buffer.
  const int failed = tjCompress2(encoder, pixels.data(), width, 0, height, TJPF_RGB, &output, &size,
                                 TJSAMP_444, quality, 0);
  // The handle is destroyed before the failure check, so it is released on both paths.
  tjDestroy(encoder);
  if (failed != 0) throw std::runtime_error("JPEG encoding failed");
  std::string bytes(reinterpret_cast<const char*>(output), size);
  tjFree(output);
  return bytes;
}

}  // namespace

std::string solid_jpeg(int width, int height, unsigned rgb) {
  return jpeg_of(solid_pixels(width, height, rgb), width, height, 90);
}

std::string solid_png(int width, int height, unsigned rgb) {
  const std::vector<unsigned char> pixels = solid_pixels(width, height, rgb);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The first call, with no buffer, only reports the size needed. The second call writes into a
  // buffer of that size. A zero stride means packed rows, and the final resize trims the string to
  // the size actually written.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr) == 0) {
    throw std::runtime_error("PNG encoding failed");
  }
  std::string bytes(size, '\0');
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr) == 0) {
    throw std::runtime_error("PNG encoding failed");
  }
  bytes.resize(size);
  return bytes;
}

std::string noise_jpeg(int width, int height, unsigned seed) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  // A fixed seed gives the same bytes on every run. Each pixel byte keeps the low eight bits of
  // one 32-bit draw.
  std::mt19937 random(seed);
  for (auto& value : pixels) value = static_cast<unsigned char>(random());
  // Quality 100 on random pixels leaves little to compress, which gives the large file the header
  // describes.
  return jpeg_of(pixels, width, height, 100);
}

}  // namespace sonvela::catalog::testing
