#include "app/window_now_playing_panel.h"

#include <QAbstractItemModel>
#include <QDesktopServices>
#include <QUrl>

#include "app/picture_box.h"
#include "app/play_label.h"
#include "app/qt_text.h"
#include "app/result_list.h"
#include "app/step_slider.h"
#include "app/ui_thread.h"
#include "app/window_timer.h"

namespace sonvela::app {

WindowNowPlayingPanel::WindowNowPlayingPanel(MainWindow& window) : window_(window) {
  // Every way the list can end up empty counts (a new search clears it).
  QAbstractItemModel* model = window_.Listbox->model();
  const auto count_if_empty = [this, model] {
    if (model->rowCount() == 0) ++clears_;
  };
  rows_removed_ = QObject::connect(model, &QAbstractItemModel::rowsRemoved, count_if_empty);
  reset_ = QObject::connect(model, &QAbstractItemModel::modelReset, count_if_empty);
}

WindowNowPlayingPanel::~WindowNowPlayingPanel() {
  QObject::disconnect(rows_removed_);
  QObject::disconnect(reset_);
}

// The controller runs on the user-interface thread; going through
// on_ui_thread keeps the panel right should it ever be called elsewhere.
int WindowNowPlayingPanel::selected_row() {
  return on_ui_thread([&] { return window_.Listbox->current_selection(); });
}
void WindowNowPlayingPanel::select_row(int row) {
  on_ui_thread([&] { window_.Listbox->set_current_selection(row); });
}
int WindowNowPlayingPanel::row_count() {
  return on_ui_thread([&] { return window_.Listbox->row_count(); });
}
Text WindowNowPlayingPanel::cell(int row, int column) {
  return on_ui_thread([&] { return window_.Listbox->cell_text(row, column); });
}
int WindowNowPlayingPanel::list_clears() {
  return on_ui_thread([&] { return clears_; });
}
void WindowNowPlayingPanel::set_song_name(const Text& caption) {
  on_ui_thread([&] { set_caption(window_.Song_Name, caption); });
}
void WindowNowPlayingPanel::set_lyric_caption(const Text& caption) {
  on_ui_thread([&] { set_caption(window_.Lrc_text, caption); });
}
void WindowNowPlayingPanel::set_time_caption(const Text& caption) {
  on_ui_thread([&] { set_caption(window_.Time_text, caption); });
}
void WindowNowPlayingPanel::set_picture(const Bytes& image) {
  on_ui_thread([&] { window_.Pic->set_picture(image); });
}
Text WindowNowPlayingPanel::play_caption() {
  return on_ui_thread([&] { return window_.Play->caption(); });
}
void WindowNowPlayingPanel::set_play_look(const Text& caption, int font_size, int horizontal,
                                          int vertical) {
  on_ui_thread([&] {
    window_.Play->set_caption(caption);
    window_.Play->set_font_size(font_size);
    window_.Play->set_horizontal_alignment(horizontal);
    window_.Play->set_vertical_alignment(vertical);
  });
}
int WindowNowPlayingPanel::bar_position() {
  return on_ui_thread([&] { return window_.Bar->position(); });
}
void WindowNowPlayingPanel::set_bar_position(int position) {
  on_ui_thread([&] { window_.Bar->set_position(position); });
}
void WindowNowPlayingPanel::set_timer_period(int milliseconds) {
  on_ui_thread([&] { window_.Time->set_period(milliseconds); });
}
void WindowNowPlayingPanel::open_in_browser(const Text& url) {
  on_ui_thread([&] { QDesktopServices::openUrl(QUrl(to_qstring(url))); });
}

}  // namespace sonvela::app
