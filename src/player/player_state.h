#pragma once
// The player's state for one run: the one engine wrapper and the track now
// loaded. The application owns one; tests make a fresh one each.

#include <cstdint>
#include <optional>

#include "player/player_engine.h"
#include "text/text.h"

namespace sonvela::player {

struct PlayerState {
  // Created at start-up, destroyed by the exit routine; empty in tests that
  // drive the controller with a scripted engine.
  std::optional<PlayerEngine> player;
  // The stream of the track now loaded; 0 when none is (nothing played yet,
  // the last open failed, or an open is still under way).
  StreamHandle stream_handle = 0;
  // The list row of the track now loaded; the end-of-track step advances from it.
  int current_row = 0;
  // Its lyrics (LRC text).
  Text current_lyrics;
};

}  // namespace sonvela::player
