#pragma once
// What the now-playing controller reads and writes in the window: the result
// list's selection and cells, and the player panel. Plain C++ so the
// controller runs in tests without a window.

#include "text/text.h"

namespace sonvela::player {

class NowPlayingPanel {
 public:
  virtual ~NowPlayingPanel() = default;

  // The result list. A missing row reads as empty text in every column.
  virtual int selected_row() = 0;        // -1 when no row is selected
  virtual void select_row(int row) = 0;  // selects and focuses, without scrolling
  virtual int row_count() = 0;
  virtual Text cell(int row, int column) = 0;
  // How many times the list has been emptied so far (a new search clears it
  // before filling it again).
  virtual int list_clears() = 0;

  virtual void set_song_name(const Text& caption) = 0;
  virtual void set_lyric_caption(const Text& caption) = 0;
  virtual void set_time_caption(const Text& caption) = 0;
  virtual void set_picture(const Bytes& image) = 0;  // empty: no picture

  virtual Text play_caption() = 0;
  // caption, font size in points, horizontal and vertical alignment
  // (0 left/top, 1 centre, 2 right/bottom), written in this order.
  virtual void set_play_look(const Text& caption, int font_size, int horizontal, int vertical) = 0;

  virtual int bar_position() = 0;
  virtual void set_bar_position(int position) = 0;  // clamped to 0..1000; raises no change event
  virtual void set_timer_period(int milliseconds) = 0;  // 0 stops

  virtual void open_in_browser(const Text& url) = 0;
};

}  // namespace sonvela::player
