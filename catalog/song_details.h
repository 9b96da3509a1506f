#pragma once
// What a song's tags and stream say beyond its title, singer and album, for
// players that group songs into artists and albums and show their lengths.

#include <cstdint>
#include <string>

namespace sonvela::catalog {

struct SongDetails {
  std::string album_artist;            // UTF-8; empty when the tags name none
  std::string genre;                   // UTF-8; the first genre the tags name, or empty
  std::uint32_t duration_seconds = 0;  // 0 when unknown
  std::uint16_t bitrate_kbps = 0;      // 0 when unknown
  std::uint16_t year = 0;              // 0 when the tags hold none
  std::uint16_t track_number = 0;      // 0 when the tags hold none
  std::uint16_t disc_number = 0;       // 0 when the tags hold none

  bool operator==(const SongDetails&) const = default;
};

}  // namespace sonvela::catalog
