#pragma once
// The now-playing controller: plays the selected row, pauses and resumes,
// seeks, and every 100 ms refreshes slider, clock and lyric line, moving on
// to the next row (wrapping to the first) when a track ends. Its routines run
// on the user-interface thread; opening a row (the cover fetch and the
// stream open) runs as background work, so the window never waits for the
// network.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "player/background_work.h"
#include "player/now_playing_panel.h"
#include "player/playback_engine.h"
#include "player/player_state.h"
#include "text/no_lyrics_text.h"
#include "text/text.h"

namespace sonvela::player {

inline constexpr const char* kNoLyricsCaption = kNoLyricsText;
inline constexpr const char* kNoRollingCaption = "The current lyrics do not support rolling.";
inline constexpr const char* kCannotPlayCaption = "This song cannot be played.";
inline constexpr int kTickPeriod = 100;

class NowPlayingController {
 public:
  // `fetch_cover` gets a picture URL's body (empty on failure) and, like
  // the engine's open, runs as background work; `home_page` is the search
  // service's home page address.
  NowPlayingController(PlayerState& state, NowPlayingPanel& panel, PlaybackEngine& engine,
                       BackgroundWork& background, std::function<Bytes(const Text&)> fetch_cover,
                       Text home_page)
      : state_(state),
        panel_(panel),
        engine_(engine),
        background_(background),
        fetch_cover_(std::move(fetch_cover)),
        home_page_(std::move(home_page)) {}

  // The window's events.
  void handle_list_double_click();
  void handle_play_label_click();
  void handle_bar_change();
  void now_playing_tick();

  // The same controls for other front ends (media keys and the like).
  // Starts opening the selected row: its title at once, then its cover, then
  // the play look and the clock once the stream is open. A later call (or a
  // pause) supersedes an open under way: its result is dropped and freed.
  void play_selected_row();
  // True while the panel shows the playing look.
  bool playing();
  // Pauses the loaded track, or drops an open under way.
  void pause();
  // Resumes the paused track; otherwise plays the selected row from its
  // start, or, with no row selected, the loaded track from its start.
  void play();
  // Seeks the loaded track to `slider` thousandths of its length and shows
  // the new place at once.
  void seek_to(int slider);
  // What the end of a track does: the next row (the first after the last)
  // plays; an empty list stops.
  void next_row();

  // Read-only, for observers outside the window (the desktop's media
  // controls): the stream now loaded (0 for none) and its row.
  std::uint32_t loaded_stream() const { return state_.stream_handle; }
  int loaded_row() const { return state_.current_row; }

 private:
  // One row being opened; its two results may arrive in either order.
  struct Open {
    int generation = 0;
    int row = 0;
    Text lyrics;
    bool cover_shown = false;
    bool stream_done = false;
    StreamHandle stream = 0;
    std::chrono::steady_clock::time_point started;
  };

  void set_look(bool playing);
  bool loaded() const { return state_.stream_handle != 0 || open_.has_value(); }
  void show_cover(int generation, const Bytes& picture);
  void stream_opened(int generation, StreamHandle stream);
  void finish_open();
  void drop_open();
  void free_in_background(StreamHandle stream);
  void release_loaded_stream();
  void start_round();
  void sync_round_with_list();

  PlayerState& state_;
  NowPlayingPanel& panel_;
  PlaybackEngine& engine_;
  BackgroundWork& background_;
  std::function<Bytes(const Text&)> fetch_cover_;
  Text home_page_;

  std::optional<Open> open_;
  int generation_ = 0;  // counts opens; a result of an older one is dropped
  // Rows tried in a row without a stream opening: after a full round of the
  // list the controller stops stepping instead of looping for ever. The
  // count starts again when the list is emptied (a new search).
  int failed_opens_ = 0;
  int round_list_clears_ = 0;
};

}  // namespace sonvela::player
