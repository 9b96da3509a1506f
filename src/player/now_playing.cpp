#include "player/now_playing.h"

#include <memory>

#include "platform/diagnostic_log.h"
#include "player/clock_text.h"
#include "player/lyric_line.h"
#include "player/play_look.h"
#include "text/text_rules.h"

namespace sonvela::player {

namespace {
enum Column { kTitle = 1, kAuthor = 2, kLyrics = 3, kMediaUrl = 4, kPictureUrl = 5 };

int ms_since(std::chrono::steady_clock::time_point start) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count());
}
}  // namespace

void NowPlayingController::set_look(bool playing) {
  const PlayLook& look = playing ? kPlayingLook : kStoppedLook;
  panel_.set_play_look(look.caption, look.font_size, look.horizontal, look.vertical);
}

bool NowPlayingController::playing() { return panel_.play_caption() == kPlayingLook.caption; }

void NowPlayingController::free_in_background(StreamHandle stream) {
  if (stream == 0) return;
  // Freeing waits for the stream's threads, which may sit in a network read.
  PlaybackEngine& engine = engine_;
  background_.run([&engine, stream] { engine.stream_free(stream); }, [] {});
}

void NowPlayingController::release_loaded_stream() {
  engine_.stop(state_.stream_handle);
  free_in_background(state_.stream_handle);
  state_.stream_handle = 0;
}

void NowPlayingController::drop_open() {
  if (!open_) return;
  // Its results, when they come, belong to no open and are released.
  open_.reset();
  ++generation_;
}

void NowPlayingController::play_selected_row() {
  drop_open();
  release_loaded_stream();
  // Nothing plays while the row opens: the stopped look, and no tick, as
  // there is no clock to show yet.
  set_look(false);
  panel_.set_timer_period(0);
  const int row = panel_.selected_row();
  panel_.set_song_name(panel_.cell(row, kTitle) + " - " + panel_.cell(row, kAuthor));
  const Text picture_url = panel_.cell(row, kPictureUrl);
  const Text media_url = panel_.cell(row, kMediaUrl);

  const int generation = ++generation_;
  open_ = Open{generation, row, panel_.cell(row, kLyrics),       false,
               false,      0,   std::chrono::steady_clock::now()};
  if (picture_url.empty()) {
    show_cover(generation, {});
  } else {
    auto picture = std::make_shared<Bytes>();
    background_.run([picture, fetch = fetch_cover_, picture_url] { *picture = fetch(picture_url); },
                    [this, generation, picture] { show_cover(generation, *picture); });
  }
  if (media_url.empty()) {
    stream_opened(generation, 0);
  } else {
    auto stream = std::make_shared<StreamHandle>(0);
    PlaybackEngine& engine = engine_;
    background_.run([stream, &engine, media_url] { *stream = engine.open_url(media_url); },
                    [this, generation, stream] { stream_opened(generation, *stream); });
  }
}

void NowPlayingController::show_cover(int generation, const Bytes& picture) {
  if (!open_ || open_->generation != generation) return;
  panel_.set_picture(picture);
  open_->cover_shown = true;
  if (open_->stream_done) finish_open();
}

void NowPlayingController::stream_opened(int generation, StreamHandle stream) {
  if (!open_ || open_->generation != generation) {
    free_in_background(stream);  // superseded while it opened
    return;
  }
  open_->stream_done = true;
  open_->stream = stream;
  // The play look and the clock come after the cover.
  if (open_->cover_shown) finish_open();
}

void NowPlayingController::finish_open() {
  const Open done = std::move(*open_);
  open_.reset();
  state_.stream_handle = done.stream;
  state_.current_lyrics = done.lyrics;
  if (done.stream == 0) {
    platform::log_eventf("stream refused: row %d after %d ms", done.row, ms_since(done.started));
    // It never looks as if it plays; the next tick steps on.
    sync_round_with_list();
    ++failed_opens_;
    set_look(false);
    panel_.set_lyric_caption(kCannotPlayCaption);
    panel_.set_timer_period(kTickPeriod);
    return;
  }
  platform::log_eventf("stream opened: row %d in %d ms", done.row, ms_since(done.started));
  failed_opens_ = 0;
  engine_.play(done.stream);
  panel_.set_timer_period(kTickPeriod);
  panel_.set_lyric_caption("");
  set_look(true);
}

void NowPlayingController::start_round() {
  failed_opens_ = 0;
  round_list_clears_ = panel_.list_clears();
}

void NowPlayingController::sync_round_with_list() {
  if (panel_.list_clears() != round_list_clears_) start_round();
}

void NowPlayingController::handle_list_double_click() {
  const int row = panel_.selected_row();
  if (row < 0) return;
  state_.current_row = row;
  start_round();
  play_selected_row();
}

void NowPlayingController::handle_play_label_click() {
  if (panel_.selected_row() < 0 && !loaded()) {
    panel_.open_in_browser(home_page_);
    return;
  }
  if (playing()) {
    pause();
  } else {
    play();
  }
}

void NowPlayingController::pause() {
  set_look(false);
  drop_open();
  engine_.pause(state_.stream_handle);
  panel_.set_timer_period(0);
}

void NowPlayingController::play() {
  set_look(true);
  if (engine_.is_active(state_.stream_handle) == kActivityPaused) {
    engine_.play(state_.stream_handle, false);
    panel_.set_timer_period(kTickPeriod);
    return;
  }
  const int row = panel_.selected_row();
  if (row >= 0) {
    state_.current_row = row;
    start_round();
    play_selected_row();
  } else if (state_.stream_handle != 0) {
    // The list has gone, the track has not: play it again from its start.
    engine_.play(state_.stream_handle);
    panel_.set_timer_period(kTickPeriod);
  } else if (!open_) {
    set_look(false);  // nothing to play
  }
}

void NowPlayingController::handle_bar_change() {
  if (state_.stream_handle == 0) {
    panel_.set_bar_position(0);
    return;
  }
  seek_to(panel_.bar_position());
}

void NowPlayingController::seek_to(int slider) {
  if (state_.stream_handle == 0) return;
  const std::int64_t length = engine_.get_length(state_.stream_handle);
  engine_.set_position(state_.stream_handle, seek_position(slider, length));
  now_playing_tick();
}

void NowPlayingController::next_row() {
  const int n = panel_.row_count();
  sync_round_with_list();
  // A whole round of the list without one stream opening: stop here, the
  // last row's "cannot be played" still on show.
  const bool round_failed = failed_opens_ > 0 && failed_opens_ >= n;
  const bool move_on = n > 0 && !round_failed;
  set_look(false);
  panel_.set_timer_period(0);
  panel_.set_bar_position(0);
  if (!round_failed) panel_.set_lyric_caption("");
  panel_.set_time_caption("00:00 | 00:00");
  if (!move_on) {
    // The list is empty, or nothing in it plays: nothing stays loaded.
    drop_open();
    release_loaded_stream();
    return;
  }
  if (state_.stream_handle == 0 && failed_opens_ > 0)
    platform::log_eventf("row skipped: row %d cannot be played", state_.current_row);
  // The next row, or the first after the last; a list replaced meanwhile
  // by a shorter one wraps to its first row as well.
  if (state_.current_row >= n - 1) {
    state_.current_row = 0;
  } else {
    state_.current_row += 1;
  }
  panel_.select_row(state_.current_row);
  play_selected_row();
}

void NowPlayingController::now_playing_tick() {
  if (open_) return;  // a row is opening: nothing to show yet
  const StreamHandle stream = state_.stream_handle;
  panel_.set_bar_position(slider_value(engine_.get_position(stream), engine_.get_length(stream)));
  const Text elapsed =
      clock_text(whole_seconds(engine_.bytes_to_seconds(stream, engine_.get_position(stream))));
  const Text total =
      clock_text(whole_seconds(engine_.bytes_to_seconds(stream, engine_.get_length(stream))));
  panel_.set_time_caption(elapsed + " | " + total);
  // A stream the engine stopped by itself before its end (its source failed
  // on a seek) is over as well: without this the clock would stand still.
  if (elapsed == total || engine_.is_active(stream) == kActivityStopped) {
    next_row();
    return;
  }

  if (state_.current_lyrics.empty() || state_.current_lyrics == kNoLyricsCaption) {
    panel_.set_lyric_caption(kNoLyricsCaption);
    return;
  }
  const Text line = lyric_line_at(state_.current_lyrics, elapsed);
  if (!line.empty()) panel_.set_lyric_caption(line);
  if (text::find_text(state_.current_lyrics.view(), "[") < 1)
    panel_.set_lyric_caption(kNoRollingCaption);
}

}  // namespace sonvela::player
