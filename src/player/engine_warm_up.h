#pragma once
// The engine binds its decoding libraries (FFmpeg and the codecs behind it,
// over a hundred shared objects) when the first stream opens, which would
// make the first song after start-up the slowest to start. Opening one short
// silent stream from memory on a thread of its own, once the window is up,
// pays that cost while the person reads the window.

#include "player/player_engine.h"

namespace sonvela::player {

// A WAV file of a tenth of a second of silence (16-bit mono, 44.1 kHz).
const Bytes& silent_wav();

// Opens and frees a stream over silent_wav() with `player`, on the calling
// thread; true when the stream opened.
bool warm_up_engine(PlayerEngine& player);

// The same on a thread of its own; returns at once. `player` must outlive it
// (the one player lives to the end of the program).
void warm_up_engine_in_background(PlayerEngine& player);

}  // namespace sonvela::player
