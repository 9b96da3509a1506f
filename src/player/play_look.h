#pragma once
// The play button's two looks. The caption is the panel's only record of
// whether a track plays: "||" means playing, anything else stopped or paused.

namespace sonvela::player {

// Where the caption sits in the button, on either axis.
enum PlayAlignment { kAlignNear = 0, kAlignCentre = 1, kAlignFar = 2 };

struct PlayLook {
  const char* caption;
  int font_size;  // points
  PlayAlignment horizontal;
  PlayAlignment vertical;
};

inline constexpr PlayLook kPlayingLook{"||", 14, kAlignFar, kAlignFar};
inline constexpr PlayLook kStoppedLook{">", 22, kAlignCentre, kAlignCentre};

}  // namespace sonvela::player
