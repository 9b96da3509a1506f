#pragma once
// MainWindow: the client's only window, "Sonvela全网音乐搜索", 800 x 661,
// centred, fixed size, minimise but no maximise. Its controls are members
// named as the client's routines name them; each event of a control calls
// its routine in WindowHandlers (the Search button's click calls
// handle_search_click, and so on), and no other.
//
// The controls live on the user-interface thread. Code on a worker thread
// reaches them through on_ui_thread (app/ui_thread.h) or the adapters in
// window_search_controls.h, never directly.

#include <QWidget>

#include "app/window_handlers.h"
#include "text/text.h"

class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace sonvela::app {

class PictureBox;
class PlayLabel;
class ResultList;
class StepSlider;
class WindowTimer;

inline constexpr const char* kWindowTitle = "Sonvela全网音乐搜索";
inline constexpr int kWindowWidth = 800;
inline constexpr int kWindowHeight = 661;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  void set_handlers(WindowHandlers handlers);
  const WindowHandlers& handlers() const { return handlers_; }

  // The window's own handler: the pop-up menu, only while a row is selected,
  // 3 pixels right of and below the cursor.
  void handle_list_right_click();

  // A modal box owned by this window; see app/message_box.h. Any thread.
  int message_box(const Text& text, int style);

  // Top-left corner that centres the outer 800 x 661 on a screen of this size.
  static QPoint centred_position(const QSize& screen);

  QGroupBox* Blockbox1;
  QLabel* Label;
  QLineEdit* Edit_Keyword;
  QPushButton* Button_Search;
  WindowTimer* Time;

  QGroupBox* Blockbox2;
  QRadioButton* Radio_QQ;
  QRadioButton* Radio_wangyi;
  QRadioButton* Radio_kugou;
  QRadioButton* Radio_kuwo;
  QRadioButton* Radio_xiami;
  QRadioButton* Radio_5sing_org;
  QRadioButton* Radio_5sing_cover;

  QGroupBox* Blockbox3;
  ResultList* Listbox;
  QPushButton* Load;

  QGroupBox* Blockbox4;
  PictureBox* Pic;
  PlayLabel* Play;
  QLabel* Song_Name;
  QLabel* Lrc_text;
  StepSlider* Bar;
  QLabel* Time_text;

  QMenu* list_menu;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void build_search_box();
  void build_platform_box();
  void build_result_box();
  void build_player_box();
  void build_list_menu();
  void bind_events();
  void set_tab_order();
  void fit_outer_size();
  bool handle_list_key(const QKeyEvent& key);

  WindowHandlers handlers_;
};

// Caption helpers for the labels, in Text.
Text caption_of(const QLabel* label);
void set_caption(QLabel* label, const Text& caption);

}  // namespace sonvela::app
