#pragma once
// The controls the search reads and changes, over the main window. Every
// call runs on the user-interface thread and is complete when it returns,
// so the worker thread may call them directly.

#include <QPointer>

#include "app/main_window.h"
#include "search/search_controls.h"

class QRadioButton;
class QWidget;

namespace sonvela::app {

class WindowSearchControls : public search::SearchControls {
 public:
  explicit WindowSearchControls(MainWindow& window) : window_(window) {}

  Text keyword_text() override;
  bool is_platform_checked(search::Platform platform) override;
  void set_keyword_enabled(bool enabled) override;
  void set_search_enabled(bool enabled) override;
  void set_load_enabled(bool enabled) override;
  bool is_load_enabled() override;
  void save_focus() override;
  void restore_focus() override;
  void delete_all_rows() override;
  int append_row() override;
  void set_cell(int row, int column, const Text& text) override;
  void append_result_rows(std::span<const search::ResultFields> rows) override;
  int message_box(const Text& text, int style) override;

 private:
  QRadioButton* radio_of(search::Platform platform) const;
  MainWindow& window_;
  QPointer<QWidget> focus_before_lock_;  // read and written on the user-interface thread only
};

}  // namespace sonvela::app
