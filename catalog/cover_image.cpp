#include "catalog/cover_image.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace sonvela::catalog {
namespace {

constexpr int kChannels = 3;  // RGB
constexpr int kJpegQuality = 85;
constexpr unsigned char kWhite = 255;  // behind transparent pixels

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  bool fitted_as_stored = false;  // the stored picture already fits the side asked for
};

struct TurboJpegHandle {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpeg = std::unique_ptr<void, TurboJpegHandle>;

bool fits(int width, int height, int side) { return std::max(width, height) <= side; }

bool too_many_pixels(std::uint64_t width, std::uint64_t height) {
  return width == 0 || height == 0 || width * height > kMaxCoverPixels;
}

// Decodes a JPEG at the smallest of the decoder's own reductions (1/2, 1/4,
// 1/8...) that still covers `side`, which keeps a large photograph's
// decoding small and fast.
std::optional<Pixels> decode_jpeg(std::string_view bytes, int side) {
  const TurboJpeg decoder(tjInitDecompress());
  if (!decoder) return std::nullopt;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(decoder.get(), data, bytes.size(), &width, &height, &subsampling,
                          &colorspace) != 0 ||
      too_many_pixels(width, height)) {
    return std::nullopt;
  }
  int factor_count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&factor_count);
  Pixels pixels{width, height, {}, fits(width, height, side)};
  for (int i = 0; factors != nullptr && i < factor_count; ++i) {
    const int scaled_width = TJSCALED(width, factors[i]);
    const int scaled_height = TJSCALED(height, factors[i]);
    const bool covers =
        std::max(scaled_width, scaled_height) >= std::min(side, std::max(width, height));
    if (covers &&
        scaled_width * std::int64_t{scaled_height} < pixels.width * std::int64_t{pixels.height}) {
      pixels.width = scaled_width;
      pixels.height = scaled_height;
    }
  }
  pixels.rgb.resize(static_cast<std::size_t>(pixels.width) * pixels.height * kChannels);
  const int result = tjDecompress2(decoder.get(), data, bytes.size(), pixels.rgb.data(),
                                   pixels.width, 0, pixels.height, TJPF_RGB, 0);
  // A warning (a damaged but readable stream) still gives a picture.
  if (result != 0 && tjGetErrorCode(decoder.get()) != TJERR_WARNING) return std::nullopt;
  return pixels;
}

std::optional<Pixels> decode_png(std::string_view bytes, int side) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
    return std::nullopt;
  if (too_many_pixels(image.width, image.height)) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGB;
  Pixels pixels{static_cast<int>(image.width), static_cast<int>(image.height), {}, false};
  pixels.fitted_as_stored = fits(pixels.width, pixels.height, side);
  pixels.rgb.resize(PNG_IMAGE_SIZE(image));
  const png_color background{kWhite, kWhite, kWhite};
  if (png_image_finish_read(&image, &background, pixels.rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return pixels;
}

// Averages each block of source pixels into one, down to `side` on the
// longest side.
Pixels scale_to_fit(const Pixels& source, int side) {
  if (fits(source.width, source.height, side)) return source;
  const double ratio = static_cast<double>(side) / std::max(source.width, source.height);
  Pixels target;
  target.width = std::max(1, static_cast<int>(source.width * ratio));
  target.height = std::max(1, static_cast<int>(source.height * ratio));
  target.rgb.resize(static_cast<std::size_t>(target.width) * target.height * kChannels);
  for (int y = 0; y < target.height; ++y) {
    const int y0 = static_cast<int>(std::int64_t{y} * source.height / target.height);
    const int y1 =
        std::max(y0 + 1, static_cast<int>(std::int64_t{y + 1} * source.height / target.height));
    for (int x = 0; x < target.width; ++x) {
      const int x0 = static_cast<int>(std::int64_t{x} * source.width / target.width);
      const int x1 =
          std::max(x0 + 1, static_cast<int>(std::int64_t{x + 1} * source.width / target.width));
      std::uint64_t sums[kChannels] = {};
      for (int sy = y0; sy < y1; ++sy) {
        const unsigned char* row =
            source.rgb.data() + (static_cast<std::size_t>(sy) * source.width) * kChannels;
        for (int sx = x0; sx < x1; ++sx) {
          for (int c = 0; c < kChannels; ++c) sums[c] += row[sx * kChannels + c];
        }
      }
      const std::uint64_t count = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
      unsigned char* out =
          target.rgb.data() + (static_cast<std::size_t>(y) * target.width + x) * kChannels;
      for (int c = 0; c < kChannels; ++c) out[c] = static_cast<unsigned char>(sums[c] / count);
    }
  }
  return target;
}

std::optional<std::string> encode_jpeg(const Pixels& pixels) {
  const TurboJpeg encoder(tjInitCompress());
  if (!encoder) return std::nullopt;
  unsigned char* output = nullptr;
  unsigned long size = 0;
  if (tjCompress2(encoder.get(), pixels.rgb.data(), pixels.width, 0, pixels.height, TJPF_RGB,
                  &output, &size, TJSAMP_420, kJpegQuality, 0) != 0) {
    tjFree(output);
    return std::nullopt;
  }
  std::string bytes(reinterpret_cast<const char*>(output), size);
  tjFree(output);
  return bytes;
}

}  // namespace

std::optional<ServedCover> prepare_cover(std::string_view encoded, int side) {
  side = std::clamp(side, 1, kCoverSide);
  const bool jpeg = encoded.starts_with("\xFF\xD8\xFF");
  const bool png = encoded.starts_with("\x89PNG\r\n\x1A\n");
  std::optional<Pixels> pixels = jpeg  ? decode_jpeg(encoded, side)
                                 : png ? decode_png(encoded, side)
                                       : std::nullopt;
  if (!pixels) return std::nullopt;
  if (pixels->fitted_as_stored && encoded.size() <= kKeptCoverBytes) {
    return ServedCover{std::string(encoded), jpeg ? "image/jpeg" : "image/png"};
  }
  auto scaled = encode_jpeg(scale_to_fit(*pixels, side));
  if (!scaled) return std::nullopt;
  return ServedCover{std::move(*scaled), "image/jpeg"};
}

}  // namespace sonvela::catalog
