// lyric_line_at on arbitrary lyrics; the first 5 bytes are the clock text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "player/lyric_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t n = all.size() < 5 ? all.size() : 5;
  const sonvela::Text clock(all.substr(0, n));
  const sonvela::Text lyrics(all.substr(n));
  // The fast single pass must agree with the literal piece-by-piece lookup.
  for (const sonvela::Text& c : {clock, sonvela::Text("00:05")})
    if (!(sonvela::player::lyric_line_at(lyrics, c) ==
          sonvela::player::lyric_line_by_pieces(lyrics, c)))
      std::abort();
  return 0;
}
