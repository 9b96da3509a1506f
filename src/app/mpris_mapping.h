#pragma once
// What the desktop's media controls (MPRIS) see of the player panel, and how
// their requests map onto the panel's own controls. Plain C++: the bus
// adaptor (mpris_service.h) reads the panel and the engine, and these
// routines compute. Times on the bus are microseconds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace sonvela::app::mpris {

// The object path that means "no track" on the bus.
inline constexpr const char* kNoTrackPath = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
inline constexpr int kSliderMaximum = 1000;  // the seek slider's range is 0..1000
inline constexpr std::int64_t kMicrosecondsPerSecond = 1000000;

enum class PlaybackStatus { kPlaying, kPaused, kStopped };

// "Playing", "Paused" or "Stopped".
const char* status_name(PlaybackStatus status);

// The play button's "||" is the panel's record of playing; otherwise the
// engine tells paused (activity 3) from stopped.
PlaybackStatus playback_status(bool playing_look, std::uint32_t activity);

// A bus object path for the track in `row` whose media link is `media_url`:
// the same row with the same song always gives the same path, and a new
// search that puts another song in the row gives another.
std::string track_id_path(int row, std::string_view media_url);

// Seconds as whole microseconds, truncated; -1 for a failure value (negative
// or not a number), which the engine's seconds take for no stream.
std::int64_t to_microseconds(double seconds);

// Position plus offset, kept within 0..length.
std::int64_t seek_target(std::int64_t position_us, std::int64_t offset_us, std::int64_t length_us);

// The first slider position at or after `target_us`, within
// 0..kSliderMaximum; nullopt when the length is not known.
std::optional<int> slider_position_for(std::int64_t target_us, std::int64_t length_us);

// The rows Next and Previous move to from `current`, wrapping as the
// end-of-track step does; -1 for an empty list.
int next_row(int current, int row_count);
int previous_row(int current, int row_count);

// The row a remote request acts on when none is selected: the track's own
// row while it is still in the list, else the first; -1 for an empty list.
int row_to_select(int current, int row_count);

// The engine's volume (0..1) for a requested one: below 0 is 0, above 1 is
// 1; nullopt for a value that is not a number.
std::optional<float> engine_volume(double requested);

// "file://" and the path, percent-encoded where a URL needs it.
std::string file_url(std::string_view absolute_path);

// ".png", ".jpg", ".gif", ".bmp", ".webp" by the picture's first bytes; empty
// when none of them.
std::string picture_extension(const Bytes& picture);

// The track now loaded as the bus shows it.
struct TrackMetadata {
  std::string track_id = kNoTrackPath;
  Text title;
  Text artist;                  // one singer text as the row holds it; empty for none
  std::int64_t length_us = -1;  // -1 until known
  std::string art_url;          // empty when there is no cover
  bool operator==(const TrackMetadata&) const = default;
};

// Everything of the player interface that is announced when it changes
// (its position is read when asked).
struct PlayerState {
  PlaybackStatus status = PlaybackStatus::kStopped;
  TrackMetadata metadata;
  double volume = 1.0;
  bool can_play = false;
  bool can_pause = false;
  bool can_seek = false;
  bool can_go_next = false;
  bool can_go_previous = false;
};

// The names of the properties that differ between `before` and `after`, in
// a fixed order.
std::vector<std::string> changed_properties(const PlayerState& before, const PlayerState& after);

}  // namespace sonvela::app::mpris
