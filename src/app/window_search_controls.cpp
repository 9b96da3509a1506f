#include "app/window_search_controls.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <iterator>
#include <string>

#include "app/qt_text.h"
#include "app/result_list.h"
#include "app/ui_thread.h"

namespace sonvela::app {

namespace {

// Which button of the window stands for which platform, in the order of
// the platform table, where each platform's code is.
struct PlatformButton {
  search::Platform platform;
  QRadioButton* MainWindow::*radio;
};
constexpr PlatformButton kPlatformButtons[] = {
    {search::Platform::QQ, &MainWindow::Radio_QQ},
    {search::Platform::WangYi, &MainWindow::Radio_wangyi},
    {search::Platform::KuGou, &MainWindow::Radio_kugou},
    {search::Platform::KuWo, &MainWindow::Radio_kuwo},
    {search::Platform::XiaMi, &MainWindow::Radio_xiami},
    {search::Platform::FiveSingOriginal, &MainWindow::Radio_5sing_org},
    {search::Platform::FiveSingCover, &MainWindow::Radio_5sing_cover},
};

constexpr bool follows_platform_table() {
  if (std::size(kPlatformButtons) != search::kPlatformTable.size()) return false;
  for (std::size_t i = 0; i < std::size(kPlatformButtons); ++i)
    if (kPlatformButtons[i].platform != search::kPlatformTable[i].platform) return false;
  return true;
}
static_assert(follows_platform_table(), "one button per platform, in the table's order");

}  // namespace

QRadioButton* WindowSearchControls::radio_of(search::Platform platform) const {
  for (const PlatformButton& button : kPlatformButtons)
    if (button.platform == platform) return window_.*button.radio;
  return nullptr;
}

Text WindowSearchControls::keyword_text() {
  return on_ui_thread([&] { return to_text(window_.Edit_Keyword->text()); });
}
bool WindowSearchControls::is_platform_checked(search::Platform platform) {
  return on_ui_thread([&] {
    const QRadioButton* radio = radio_of(platform);
    return radio != nullptr && radio->isChecked();
  });
}
void WindowSearchControls::set_keyword_enabled(bool enabled) {
  on_ui_thread([&] { window_.Edit_Keyword->setEnabled(enabled); });
}
void WindowSearchControls::set_search_enabled(bool enabled) {
  on_ui_thread([&] { window_.Button_Search->setEnabled(enabled); });
}
void WindowSearchControls::set_load_enabled(bool enabled) {
  on_ui_thread([&] { window_.Load->setEnabled(enabled); });
}
bool WindowSearchControls::is_load_enabled() {
  return on_ui_thread([&] { return window_.Load->isEnabled(); });
}
void WindowSearchControls::save_focus() {
  // The window's focus child, also while another window is active.
  on_ui_thread([&] { focus_before_lock_ = window_.focusWidget(); });
}
void WindowSearchControls::restore_focus() {
  on_ui_thread([&] {
    QWidget* target = focus_before_lock_.data();
    if (target == nullptr || !target->isEnabled() || !target->isVisible())
      target = window_.Edit_Keyword;
    target->setFocus(Qt::OtherFocusReason);
  });
}
void WindowSearchControls::delete_all_rows() {
  on_ui_thread([&] { window_.Listbox->delete_all_rows(); });
}
int WindowSearchControls::append_row() {
  return on_ui_thread([&] { return window_.Listbox->append_row(); });
}
void WindowSearchControls::set_cell(int row, int column, const Text& text) {
  on_ui_thread([&] { window_.Listbox->set_cell_text(row, column, text); });
}
void WindowSearchControls::append_result_rows(std::span<const search::ResultFields> rows) {
  on_ui_thread([&] {
    ResultList& list = *window_.Listbox;
    for (const search::ResultFields& fields : rows) {
      const int r = list.append_row();
      list.set_cell_text(r, 0, Text(std::to_string(r + 1)));
      for (int k = 1; k <= 5; ++k)
        list.set_cell_text(r, k, fields[static_cast<std::size_t>(k - 1)]);
    }
  });
}
int WindowSearchControls::message_box(const Text& text, int style) {
  return window_.message_box(text, style);
}

}  // namespace sonvela::app
