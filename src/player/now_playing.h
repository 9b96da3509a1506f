#pragma once
// The now-playing controller: plays the selected row, pauses and resumes,
// seeks, and every 100 ms refreshes slider, clock and lyric line, moving on
// to the next row (wrapping to the first) when a track ends. Everything runs
// on the user-interface thread.

#include <cstdint>
#include <functional>

#include "player/now_playing_panel.h"
#include "player/playback_engine.h"
#include "text/text.h"

namespace sonvela::player {

// The track now loaded: its stream (0 when the last open failed), its row in
// the list, and its lyrics.
extern std::uint32_t stream_handle;
extern int current_row;
extern Text current_lyrics;

inline constexpr const char* kNoLyricsCaption = "No lyrics that match the song.";
inline constexpr const char* kNoRollingCaption = "The current lyrics do not support rolling.";
inline constexpr int kTickPeriod = 100;

class NowPlayingController {
 public:
  // `fetch_cover` gets a picture URL's body (empty on failure);
  // `home_page` is the search service's home page address.
  NowPlayingController(NowPlayingPanel& panel, PlaybackEngine& engine, std::function<Bytes(const Text&)> fetch_cover,
                       Text home_page)
      : panel_(panel), engine_(engine), fetch_cover_(std::move(fetch_cover)), home_page_(std::move(home_page)) {}

  void play_selected_row();
  void handle_list_double_click();
  void handle_play_label_click();
  void handle_bar_change();
  void now_playing_tick();

  // Read-only, for observers outside the window (the desktop's media
  // controls): the stream now loaded (0 for none) and its row.
  std::uint32_t loaded_stream() const { return stream_handle; }
  int loaded_row() const { return current_row; }

 private:
  void set_playing_look();
  void set_stopped_look();
  void end_of_track();

  NowPlayingPanel& panel_;
  PlaybackEngine& engine_;
  std::function<Bytes(const Text&)> fetch_cover_;
  Text home_page_;
  // Rows tried in a row without a stream opening: after a full round of the
  // list the controller stops stepping instead of looping for ever.
  int failed_opens_ = 0;
};

}  // namespace sonvela::player
