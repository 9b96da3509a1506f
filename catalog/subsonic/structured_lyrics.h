#pragma once
// LRC lyrics as lines with start times, the way players that scroll lyrics
// along with the song want them: "[mm:ss.xx]" stamps (several on one line
// repeat it), the "[offset:±ms]" tag applied (a positive offset shows lines
// sooner), ID tags such as "[ar:...]" left out, lines in time order. Text
// without any stamp stays as unsynced lines.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sonvela::catalog::subsonic {

inline constexpr std::string_view kUnknownLanguage = "und";

struct LyricsLine {
  std::int64_t start_ms = 0;  // meaningful only when synced
  std::string text;
};

struct StructuredLyrics {
  bool synced = false;
  std::string language{kUnknownLanguage};  // from a "[la:...]" tag when there is one
  std::vector<LyricsLine> lines;
};

StructuredLyrics structure_lyrics(std::string_view lrc);

// The lines' text alone, one a line.
std::string plain_lyrics(const StructuredLyrics& lyrics);

}  // namespace sonvela::catalog::subsonic
