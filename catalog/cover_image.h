#pragma once
// Cover pictures as the catalog serves them: a picture is served only when
// it decodes as a JPEG or PNG image, and large ones are scaled down to a
// size any player shows, so a 15 MB photograph does not travel (or sit in
// memory) whole for every request.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sonvela::catalog {

// Longest side of a served cover, in pixels.
inline constexpr int kCoverSide = 512;
// Pictures up to this size that already fit kCoverSide go out as they are.
inline constexpr std::size_t kKeptCoverBytes = 256 << 10;
// Pictures with more pixels are refused before decoding: a few bytes of
// compressed data can claim a gigantic image.
inline constexpr std::size_t kMaxCoverPixels = 40'000'000;

struct ServedCover {
  std::string bytes;
  std::string_view type;  // "image/jpeg" or "image/png"
};

// `encoded` as served: the same bytes when small and already fitting, else
// a JPEG at most `side` (up to kCoverSide) pixels on its longest side;
// nullopt when it does not decode as a JPEG or PNG image.
std::optional<ServedCover> prepare_cover(std::string_view encoded, int side = kCoverSide);

}  // namespace sonvela::catalog
