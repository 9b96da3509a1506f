#pragma once
// The player panel and the result list as the now-playing controller sees
// them, over the main window's controls.

#include <QMetaObject>

#include "app/main_window.h"
#include "player/now_playing_panel.h"

namespace sonvela::app {

class WindowNowPlayingPanel : public player::NowPlayingPanel {
 public:
  explicit WindowNowPlayingPanel(MainWindow& window);
  ~WindowNowPlayingPanel() override;
  WindowNowPlayingPanel(const WindowNowPlayingPanel&) = delete;
  WindowNowPlayingPanel& operator=(const WindowNowPlayingPanel&) = delete;

  int selected_row() override;
  void select_row(int row) override;
  int row_count() override;
  Text cell(int row, int column) override;
  int list_clears() override;
  void set_song_name(const Text& caption) override;
  void set_lyric_caption(const Text& caption) override;
  void set_time_caption(const Text& caption) override;
  void set_picture(const Bytes& image) override;
  Text play_caption() override;
  void set_play_look(const Text& caption, int font_size, int horizontal, int vertical) override;
  int bar_position() override;
  void set_bar_position(int position) override;
  void set_timer_period(int milliseconds) override;
  void open_in_browser(const Text& url) override;

 private:
  MainWindow& window_;
  int clears_ = 0;  // user-interface thread only
  QMetaObject::Connection rows_removed_, reset_;
};

}  // namespace sonvela::app
