#pragma once
// The words a result row holds in its lyrics column when the service has no
// lyrics for the song; the player panel shows the same words for a song
// without lyrics, and the window starts with them. One copy for all three.

namespace sonvela {

inline constexpr const char* kNoLyricsText = "No lyrics that match the song.";

}  // namespace sonvela
