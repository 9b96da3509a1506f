#pragma once
// The routines behind the main window's events: one member per event the
// window reports, named for what it handles. The client fills them in; an
// empty one does nothing, and an empty close handler lets the window close.

#include <functional>

namespace sonvela::app {

struct WindowHandlers {
  std::function<bool()> handle_close_request;   // false keeps the window open
  std::function<void(int)> handle_keyword_key;  // Windows key code of a key pressed in Edit_Keyword
  std::function<void()> handle_search_click;    // Button_Search clicked
  std::function<void()> handle_load_more_click;    // Load clicked
  std::function<void()> handle_list_double_click;  // Listbox double-clicked
  std::function<void()> handle_play_label_click;   // left button released over Play
  std::function<void()> handle_bar_change;         // every user step of Bar
  std::function<void()> now_playing_tick;          // each period of Time
  std::function<void()> copy_selected_link;        // list_menu "Copy link"
  std::function<void()> download_selected_link;    // list_menu "Download"
};

}  // namespace sonvela::app
