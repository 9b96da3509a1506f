#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>

#include "app/font_substitutes.h"
#include "app/group_box_style.h"
#include "app/key_codes.h"
#include "app/message_box.h"
#include "app/picture_box.h"
#include "app/play_label.h"
#include "app/qt_text.h"
#include "app/result_list.h"
#include "app/step_slider.h"
#include "app/window_timer.h"
#include "text/no_lyrics_text.h"

namespace sonvela::app {

namespace {

const QColor kLightBlue(21, 145, 255);

// "微软雅黑" at a character height in pixels; fontconfig supplies a stand-in
// where the face is missing (font_substitutes.h).
QFont window_font(int pixel_height, int weight = 400) {
  QFont font(QString::fromUtf8(kWindowFontFamily));
  font.setPixelSize(pixel_height);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(false);
  return font;
}

QString utf8(const char* text) { return QString::fromUtf8(text); }

// Light-blue text on white, as the labels, the keyword box and the list draw.
void paint_light_blue(QWidget* widget) {
  QPalette pal = widget->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(group, QPalette::WindowText, kLightBlue);
    pal.setColor(group, QPalette::Text, kLightBlue);
    pal.setColor(group, QPalette::Window, Qt::white);
    pal.setColor(group, QPalette::Base, Qt::white);
  }
  widget->setPalette(pal);
}

QLabel* make_label(QWidget* parent, const char* caption, QRect geometry, Qt::Alignment horizontal) {
  auto* label = new QLabel(utf8(caption), parent);
  label->setGeometry(geometry);
  label->setFont(window_font(15));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(horizontal | Qt::AlignVCenter);
  label->setWordWrap(false);
  label->setFrameShape(QFrame::NoFrame);
  paint_light_blue(label);
  label->setAutoFillBackground(true);
  return label;
}

QGroupBox* make_group(QWidget* parent, const char* caption, QRect geometry,
                      bool window_font_caption) {
  auto* box = new QGroupBox(utf8(caption), parent);
  box->setGeometry(geometry);
  box->setAlignment(Qt::AlignLeft);
  box->setStyle(group_box_style());
  if (window_font_caption) box->setFont(window_font(15));
  return box;
}

QPushButton* make_button(QWidget* parent, const char* caption, QRect geometry) {
  auto* button = new QPushButton(utf8(caption), parent);
  button->setGeometry(geometry);
  button->setFont(window_font(15));
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QRadioButton* make_radio(QWidget* parent, const char* caption, QRect geometry) {
  auto* radio = new QRadioButton(utf8(caption), parent);
  radio->setGeometry(geometry);
  radio->setFont(window_font(15));
  radio->setAutoExclusive(true);  // one group: the seven share their parent
  QPalette pal = radio->palette();
  pal.setColor(QPalette::WindowText, Qt::black);
  pal.setColor(QPalette::ButtonText, Qt::black);
  radio->setPalette(pal);
  return radio;
}

template <class... Args, class Handler>
void call(const Handler& handler, Args... args) {
  Handler copy = handler;  // the routine may replace the handlers while it runs
  if (copy) copy(args...);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle(utf8(kWindowTitle));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kWindowWidth, kWindowHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(centred_position(screen->geometry().size()));

  build_search_box();
  build_platform_box();
  build_result_box();
  build_player_box();
  build_list_menu();
  bind_events();
  set_tab_order();
}

MainWindow::~MainWindow() = default;

QPoint MainWindow::centred_position(const QSize& screen) {
  return {(screen.width() - kWindowWidth) / 2, (screen.height() - kWindowHeight) / 2};
}

void MainWindow::build_search_box() {
  Blockbox1 = make_group(this, "Search Music", {8, 8, 778, 72}, true);
  Label = make_label(Blockbox1, "Music Name", {101, 24, 96, 35}, Qt::AlignLeft);

  Edit_Keyword = new QLineEdit(utf8("抖音热歌"), Blockbox1);
  Edit_Keyword->setGeometry(208, 24, 360, 35);
  Edit_Keyword->setFont(window_font(18));
  Edit_Keyword->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Edit_Keyword->setFrame(true);
  paint_light_blue(Edit_Keyword);
  {
    // The selection is hidden while the box has not got the focus.
    QPalette pal = Edit_Keyword->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, kLightBlue);
    Edit_Keyword->setPalette(pal);
  }

  Button_Search = make_button(Blockbox1, "Search", {585, 24, 100, 35});

  // The timer sits in the search box like the other controls but has no
  // face, so it takes no place on the screen.
  Time = new WindowTimer(Blockbox1);
}

void MainWindow::build_platform_box() {
  Blockbox2 = make_group(this, "Platform", {8, 91, 778, 56}, true);
  Radio_QQ = make_radio(Blockbox2, "QQ", {32, 24, 56, 24});
  Radio_wangyi = make_radio(Blockbox2, "WangYi", {112, 24, 88, 24});
  Radio_kugou = make_radio(Blockbox2, "KuGou", {223, 24, 89, 24});
  Radio_kuwo = make_radio(Blockbox2, "KuWo", {327, 24, 89, 24});
  Radio_xiami = make_radio(Blockbox2, "XiaMi", {416, 24, 72, 24});
  Radio_5sing_org = make_radio(Blockbox2, "5Sing Original", {504, 24, 144, 24});
  Radio_5sing_cover = make_radio(Blockbox2, "5Sing Cover", {648, 24, 120, 24});
  Radio_QQ->setChecked(true);
}

void MainWindow::build_result_box() {
  Blockbox3 = make_group(this, "Result", {8, 157, 778, 321}, true);

  Listbox = new ResultList(Blockbox3);
  Listbox->setGeometry(2, 23, 774, 248);
  Listbox->setFont(window_font(15));
  Listbox->horizontalHeader()->setFont(window_font(15));
  paint_light_blue(Listbox);
  Listbox->verticalHeader()->setDefaultSectionSize(QFontMetrics(Listbox->font()).height() + 2);

  Load = make_button(Blockbox3, "Load More", {304, 281, 176, 30});
  Load->setEnabled(false);  // enabled after a full page of results
}

void MainWindow::build_player_box() {
  Blockbox4 = make_group(this, "", {8, 488, 778, 128}, false);

  Pic = new PictureBox(Blockbox4);
  Pic->setGeometry(12, 16, 100, 100);

  Play = new PlayLabel(Pic);
  Play->setGeometry(5, 5, 90, 90);
  Play->setFont(window_font(27, 700));
  Play->set_caption(">");
  Play->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  QPalette pal = Play->palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  Play->setPalette(pal);

  Song_Name = make_label(Blockbox4, "Music Name", {135, 24, 616, 24}, Qt::AlignLeft);
  Lrc_text = make_label(Blockbox4, kNoLyricsText, {135, 56, 616, 24}, Qt::AlignHCenter);

  Bar = new StepSlider(Blockbox4);
  Bar->setGeometry(128, 90, 520, 18);

  Time_text = make_label(Blockbox4, "00:00 | 00:00", {663, 85, 104, 24}, Qt::AlignLeft);
}

void MainWindow::build_list_menu() {
  // Never shown as a menu bar: it only pops up over the list.
  list_menu = new QMenu(QStringLiteral("menu"), this);
  list_menu->addAction(QStringLiteral("Copy link"), this,
                       [this] { call(handlers_.copy_selected_link); });
  list_menu->addAction(QStringLiteral("Download"), this,
                       [this] { call(handlers_.download_selected_link); });
  list_menu->addAction(QStringLiteral("Author QQ"));  // does nothing
  list_menu->addAction(QStringLiteral("QQ Group"));   // does nothing
}

void MainWindow::bind_events() {
  Edit_Keyword->installEventFilter(this);
  Listbox->installEventFilter(this);
  connect(Button_Search, &QPushButton::clicked, this,
          [this] { call(handlers_.handle_search_click); });
  connect(Load, &QPushButton::clicked, this, [this] { call(handlers_.handle_load_more_click); });
  connect(Listbox, &ResultList::double_clicked, this,
          [this] { call(handlers_.handle_list_double_click); });
  connect(Listbox, &ResultList::right_clicked, this, &MainWindow::handle_list_right_click);
  connect(Play, &PlayLabel::left_released, this,
          [this] { call(handlers_.handle_play_label_click); });
  connect(Bar, &StepSlider::stepped, this, [this] { call(handlers_.handle_bar_change); });
  connect(Time, &WindowTimer::elapsed, this, [this] { call(handlers_.now_playing_tick); });
}

void MainWindow::set_tab_order() {
  QWidget* chain[] = {Edit_Keyword,      Button_Search, Radio_QQ,    Radio_wangyi,
                      Radio_kugou,       Radio_kuwo,    Radio_xiami, Radio_5sing_org,
                      Radio_5sing_cover, Listbox,       Load,        Bar};
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) setTabOrder(chain[i], chain[i + 1]);
}

void MainWindow::set_handlers(WindowHandlers handlers) { handlers_ = std::move(handlers); }

void MainWindow::handle_list_right_click() {
  if (Listbox->current_selection() == -1) return;
  list_menu->popup(QCursor::pos() + QPoint(3, 3));
}

int MainWindow::message_box(const Text& text, int style) {
  return app::message_box(this, text, style);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  const auto handler = handlers_.handle_close_request;
  if (handler && !handler()) {
    event->ignore();
    return;
  }
  event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit_Keyword && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    call(handlers_.handle_keyword_key, windows_key_code(key));
  }
  if (watched == Listbox && event->type() == QEvent::KeyPress &&
      handle_list_key(*static_cast<QKeyEvent*>(event)))
    return true;
  return QWidget::eventFilter(watched, event);  // the key still reaches the box
}

// The keyboard alone plays: Enter on a selected row does what a double-click
// does, and the space bar what the play button does. A key held down acts
// once; with Ctrl, Alt or Shift the list keeps its own meaning of the key.
bool MainWindow::handle_list_key(const QKeyEvent& key) {
  if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (Listbox->current_selection() < 0) return false;
      if (!key.isAutoRepeat()) call(handlers_.handle_list_double_click);
      return true;
    case Qt::Key_Space:
      if (!key.isAutoRepeat()) call(handlers_.handle_play_label_click);
      return true;
    default: return false;
  }
}

bool MainWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize: fit_outer_size(); break;
    default: break;
  }
  return handled;
}

// 800 x 661 is the outer size: where a window manager draws a frame, the
// client area gives up what the frame takes.
void MainWindow::fit_outer_size() {
  const QWindow* window = windowHandle();
  if (window == nullptr) return;
  const QMargins frame = window->frameMargins();
  const QSize client(kWindowWidth - frame.left() - frame.right(),
                     kWindowHeight - frame.top() - frame.bottom());
  if (client.isValid() && client != size()) setFixedSize(client);
}

// The labels are one-line controls: line breaks in a caption (a lyric line
// keeps its CR LF) do not break the line and are not drawn. The caption
// itself is kept as given, byte for byte, for whoever reads it back.
Text caption_of(const QLabel* label) {
  const QVariant kept = label->property("sonvela_caption");
  return kept.isValid() ? Text(kept.toByteArray().toStdString()) : to_text(label->text());
}
void set_caption(QLabel* label, const Text& caption) {
  label->setProperty("sonvela_caption", QByteArray::fromStdString(caption.str()));
  QString shown = to_qstring(caption);
  shown.remove(QChar('\r'));
  shown.remove(QChar('\n'));
  label->setText(shown);
}

}  // namespace sonvela::app
