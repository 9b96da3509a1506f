// The main window as laid out: starting states, geometry, radio group,
// headers, the list's pop-up menu and the binding of each event.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/picture_box.h"
#include "app/play_label.h"
#include "app/qt_text.h"
#include "app/result_list.h"
#include "app/step_slider.h"
#include "app/window_timer.h"
#include "qt_test_support.h"

namespace sonvela::app {
namespace {

using testing::run_events_until;
using testing::test_application;

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_application();
    window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    window->set_handlers({});  // an empty close handler lets it go
    window.reset();
  }

  // Adds rows whose cells read "r:c".
  void add_rows(int n) {
    for (int i = 0; i < n; ++i) {
      const int row = window->Listbox->append_row();
      for (int c = 0; c < ResultList::kColumns; ++c)
        window->Listbox->set_cell_text(row, c, Text(std::to_string(row) + ":" + std::to_string(c)));
    }
  }

  QPoint row_centre(int row) {
    ResultList* list = window->Listbox;
    return list->visualRect(list->model()->index(row, 1)).center();
  }

  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, StartsInTheLaidOutStates) {
  MainWindow& w = *window;
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Sonvela全网音乐搜索"));
  EXPECT_FALSE(w.Load->isEnabled());
  EXPECT_EQ(to_text(w.Edit_Keyword->text()), to_text(QString::fromUtf8("抖音热歌")));
  EXPECT_EQ(w.Edit_Keyword->text(), QString::fromUtf8("抖音热歌"));
  EXPECT_EQ(w.Lrc_text->text(), "No lyrics that match the song.");
  EXPECT_EQ(w.Time_text->text(), "00:00 | 00:00");
  EXPECT_EQ(w.Song_Name->text(), "Music Name");
  EXPECT_EQ(w.Label->text(), "Music Name");
  EXPECT_EQ(w.Play->caption(), ">");
  EXPECT_EQ(w.Play->horizontal_alignment(), 1);
  EXPECT_EQ(w.Play->vertical_alignment(), 1);
  EXPECT_EQ(w.Button_Search->text(), "Search");
  EXPECT_EQ(w.Load->text(), "Load More");
  EXPECT_EQ(w.Blockbox1->title(), "Search Music");
  EXPECT_EQ(w.Blockbox2->title(), "Platform");
  EXPECT_EQ(w.Blockbox3->title(), "Result");
  EXPECT_EQ(w.Blockbox4->title(), "");

  const std::vector<QRadioButton*> radios = {w.Radio_QQ,         w.Radio_wangyi, w.Radio_kugou,
                                             w.Radio_kuwo,       w.Radio_xiami,  w.Radio_5sing_org,
                                             w.Radio_5sing_cover};
  for (QRadioButton* r : radios)
    EXPECT_EQ(r->isChecked(), r == w.Radio_QQ) << r->text().toStdString();

  EXPECT_EQ(w.Bar->minimum(), 0);
  EXPECT_EQ(w.Bar->maximum(), 1000);
  EXPECT_EQ(w.Bar->pageStep(), 50);
  EXPECT_EQ(w.Bar->singleStep(), 1);
  EXPECT_EQ(w.Bar->position(), 0);
  EXPECT_EQ(w.Bar->tickPosition(), QSlider::NoTicks);
  EXPECT_EQ(w.Time->period(), 0);
  EXPECT_FALSE(w.Time->is_running());
  EXPECT_FALSE(w.Pic->has_picture());
  EXPECT_EQ(w.Listbox->row_count(), 0);
  EXPECT_EQ(w.Listbox->current_selection(), -1);
  EXPECT_FALSE(w.Button_Search->isDefault() || w.Button_Search->autoDefault());
  EXPECT_FALSE(w.Load->isDefault() || w.Load->autoDefault());

  // Everything else is visible and enabled.
  const std::vector<QWidget*> controls = {
      w.Blockbox1, w.Label, w.Edit_Keyword, w.Button_Search, w.Blockbox2, w.Blockbox3, w.Listbox,
      w.Blockbox4, w.Pic,   w.Play,         w.Song_Name,     w.Lrc_text,  w.Bar,       w.Time_text};
  for (QWidget* c : controls) {
    EXPECT_TRUE(c->isVisible()) << c->metaObject()->className();
    EXPECT_TRUE(c->isEnabled()) << c->metaObject()->className();
  }
  for (QRadioButton* r : radios) EXPECT_TRUE(r->isVisible() && r->isEnabled());
  EXPECT_TRUE(w.Load->isVisible());
  // No menu bar: the only menu pops up over the list.
  EXPECT_FALSE(w.list_menu->isVisible());
  EXPECT_EQ(w.list_menu->title(), "menu");
}

TEST_F(MainWindowTest, ListShowsThreeColumnsAndHidesTheData) {
  QHeaderView* header = window->Listbox->horizontalHeader();
  const char* headers[] = {"NO.", "Song Name", "Singer", "lrc", "url", "pic"};
  const int widths[] = {50, 400, 300, 0, 0, 0};
  const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignHCenter,
                                      Qt::AlignLeft, Qt::AlignLeft,    Qt::AlignLeft};
  ASSERT_EQ(window->Listbox->columnCount(), 6);
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(window->Listbox->horizontalHeaderItem(c)->text(), headers[c]);
    EXPECT_EQ(header->sectionSize(c), widths[c]) << c;
  }
  EXPECT_EQ(header->length(), 750);  // nothing stretches over the rest
  EXPECT_TRUE(header->isVisible());
  window->Listbox->append_row();
  for (int c = 0; c < 6; ++c)
    EXPECT_EQ(window->Listbox->item(0, c)->textAlignment() & Qt::AlignHorizontal_Mask,
              alignments[c])
        << c;
  EXPECT_TRUE(window->Listbox->showGrid());
  EXPECT_EQ(window->Listbox->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(window->Listbox->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(window->Listbox->editTriggers(), QAbstractItemView::NoEditTriggers);
}

struct Placement {
  const char* name;
  QWidget* control;
  QWidget* parent;
  QRect geometry;
};

TEST_F(MainWindowTest, EveryControlSitsWhereTheLayoutPutsIt) {
  MainWindow& w = *window;
  const Placement placements[] = {
      {"Blockbox1", w.Blockbox1, &w, {8, 8, 778, 72}},
      {"Label", w.Label, w.Blockbox1, {101, 24, 96, 35}},
      {"Edit_Keyword", w.Edit_Keyword, w.Blockbox1, {208, 24, 360, 35}},
      {"Button_Search", w.Button_Search, w.Blockbox1, {585, 24, 100, 35}},
      {"Blockbox2", w.Blockbox2, &w, {8, 91, 778, 56}},
      {"Radio_QQ", w.Radio_QQ, w.Blockbox2, {32, 24, 56, 24}},
      {"Radio_wangyi", w.Radio_wangyi, w.Blockbox2, {112, 24, 88, 24}},
      {"Radio_kugou", w.Radio_kugou, w.Blockbox2, {223, 24, 89, 24}},
      {"Radio_kuwo", w.Radio_kuwo, w.Blockbox2, {327, 24, 89, 24}},
      {"Radio_xiami", w.Radio_xiami, w.Blockbox2, {416, 24, 72, 24}},
      {"Radio_5sing_org", w.Radio_5sing_org, w.Blockbox2, {504, 24, 144, 24}},
      {"Radio_5sing_cover", w.Radio_5sing_cover, w.Blockbox2, {648, 24, 120, 24}},
      {"Blockbox3", w.Blockbox3, &w, {8, 157, 778, 321}},
      {"Listbox", w.Listbox, w.Blockbox3, {2, 23, 774, 248}},
      {"Load", w.Load, w.Blockbox3, {304, 281, 176, 30}},
      {"Blockbox4", w.Blockbox4, &w, {8, 488, 778, 128}},
      {"Pic", w.Pic, w.Blockbox4, {12, 16, 100, 100}},
      {"Play", w.Play, w.Pic, {5, 5, 90, 90}},
      {"Song_Name", w.Song_Name, w.Blockbox4, {135, 24, 616, 24}},
      {"Lrc_text", w.Lrc_text, w.Blockbox4, {135, 56, 616, 24}},
      {"Bar", w.Bar, w.Blockbox4, {128, 90, 520, 18}},
      {"Time_text", w.Time_text, w.Blockbox4, {663, 85, 104, 24}},
  };
  for (const Placement& p : placements) {
    EXPECT_EQ(p.control->parentWidget(), p.parent) << p.name;
    EXPECT_EQ(p.control->geometry(), p.geometry) << p.name;
  }
  // The timer has no face: it is no widget at all.
  EXPECT_EQ(qobject_cast<QWidget*>(static_cast<QObject*>(window->Time)), nullptr);
  EXPECT_EQ(window->Time->parent(), window->Blockbox1);
}

TEST_F(MainWindowTest, WindowIsFixedCentredAndHasNoMaximiseButton) {
  // 800 x 661 outside; the client area gives up what the frame takes (the
  // offscreen platform counts a frame of a few pixels).
  const QMargins frame = window->windowHandle()->frameMargins();
  EXPECT_EQ(window->frameGeometry().size(), QSize(800, 661));
  EXPECT_EQ(window->size(),
            QSize(800 - frame.left() - frame.right(), 661 - frame.top() - frame.bottom()));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  EXPECT_EQ(window->frameGeometry().topLeft(),
            QPoint((screen.width() - 800) / 2, (screen.height() - 661) / 2));
}

TEST(CentredPosition, UsesIntegerDivisionOfTheScreenLeftOver) {
  EXPECT_EQ(MainWindow::centred_position({1920, 1080}), QPoint(560, 209));
  EXPECT_EQ(MainWindow::centred_position({1025, 768}), QPoint(112, 53));  // 225/2, 107/2
  EXPECT_EQ(MainWindow::centred_position({800, 600}), QPoint(0, -30));    // -61/2 truncates
}

TEST_F(MainWindowTest, TextIsLightBlueOnWhiteInTheWindowFont) {
  const QColor blue(21, 145, 255);
  for (QWidget* w : std::initializer_list<QWidget*>{window->Label, window->Song_Name,
                                                    window->Lrc_text, window->Time_text}) {
    EXPECT_EQ(w->palette().color(QPalette::WindowText), blue);
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(w->autoFillBackground());
    EXPECT_EQ(w->font().pixelSize(), 15);
  }
  EXPECT_EQ(window->Lrc_text->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
  EXPECT_EQ(window->Song_Name->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
  EXPECT_EQ(window->Edit_Keyword->palette().color(QPalette::Text), blue);
  EXPECT_EQ(window->Edit_Keyword->font().pixelSize(), 18);
  EXPECT_EQ(window->Listbox->palette().color(QPalette::Text), blue);
  EXPECT_EQ(window->Listbox->palette().color(QPalette::Base), QColor(Qt::white));
  EXPECT_EQ(window->Play->palette().color(QPalette::WindowText), QColor(Qt::white));
  EXPECT_EQ(window->Play->font().pixelSize(), 27);
  EXPECT_EQ(window->Play->font().weight(), QFont::Bold);
  EXPECT_FALSE(window->Play->autoFillBackground());
  EXPECT_EQ(window->Radio_kuwo->palette().color(QPalette::WindowText), QColor(Qt::black));

  // The face asked for by name; where it is missing a face that has Chinese stands in.
  EXPECT_EQ(window->Edit_Keyword->font().family(), QString::fromUtf8("微软雅黑"));
  const QString shown = QFontInfo(window->Edit_Keyword->font()).family();
  EXPECT_TRUE(QFontDatabase::writingSystems(shown).contains(QFontDatabase::SimplifiedChinese))
      << shown.toStdString();
  EXPECT_TRUE(QFontMetrics(window->Edit_Keyword->font()).inFont(QChar(0x6296)));  // 抖
}

TEST_F(MainWindowTest, CheckingOnePlatformUnchecksTheOthers) {
  const std::vector<QRadioButton*> radios = {
      window->Radio_QQ,    window->Radio_wangyi,    window->Radio_kugou,      window->Radio_kuwo,
      window->Radio_xiami, window->Radio_5sing_org, window->Radio_5sing_cover};
  for (QRadioButton* clicked : radios) {
    QTest::mouseClick(clicked, Qt::LeftButton);
    for (QRadioButton* r : radios)
      EXPECT_EQ(r->isChecked(), r == clicked) << clicked->text().toStdString();
  }
}

TEST_F(MainWindowTest, TabVisitsTheInputsInOrder) {
  MainWindow& w = *window;
  const std::vector<QWidget*> chain = {
      w.Edit_Keyword,      w.Button_Search, w.Radio_QQ,    w.Radio_wangyi,
      w.Radio_kugou,       w.Radio_kuwo,    w.Radio_xiami, w.Radio_5sing_org,
      w.Radio_5sing_cover, w.Listbox,       w.Load,        w.Bar};
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    QWidget* next = chain[i]->nextInFocusChain();
    while (next != chain[i + 1] && !(next->focusPolicy() & Qt::TabFocus))
      next = next->nextInFocusChain();
    EXPECT_EQ(next, chain[i + 1]) << i;
  }
  for (QWidget* quiet : std::initializer_list<QWidget*>{
           w.Label, w.Song_Name, w.Lrc_text, w.Time_text, w.Pic, w.Play, w.Blockbox1, w.Blockbox4})
    EXPECT_FALSE(quiet->focusPolicy() & Qt::TabFocus) << quiet->metaObject()->className();
}

TEST_F(MainWindowTest, HeaderClickChangesNothing) {
  add_rows(3);
  window->Listbox->set_cell_text(0, 1, "zzz");  // would sort last
  window->Listbox->set_current_selection(1);
  QHeaderView* header = window->Listbox->horizontalHeader();
  for (int section : {0, 1, 2}) {
    const QPoint at(header->sectionViewportPosition(section) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, at);
  }
  EXPECT_EQ(window->Listbox->cell_text(0, 1), "zzz");
  EXPECT_EQ(window->Listbox->cell_text(2, 1), "2:1");
  EXPECT_EQ(window->Listbox->current_selection(), 1);
  EXPECT_FALSE(window->Listbox->isSortingEnabled());
  EXPECT_FALSE(header->isSortIndicatorShown());
}

TEST_F(MainWindowTest, MenuOpensBesideTheCursorOnlyWithARowSelected) {
  add_rows(3);
  ResultList* list = window->Listbox;
  const QPoint click = row_centre(1);
  QCursor::setPos(list->viewport()->mapToGlobal(QPoint(200, 150)));

  // No row selected (a right click on empty space selects none): no menu.
  QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(200, 200));
  QCoreApplication::processEvents();
  EXPECT_EQ(list->current_selection(), -1);
  EXPECT_FALSE(window->list_menu->isVisible());

  // A right click on a row selects it; the menu opens 3 pixels right of and
  // below the cursor.
  const QPoint cursor = list->viewport()->mapToGlobal(click);
  QCursor::setPos(cursor);
  QTest::mouseClick(list->viewport(), Qt::RightButton, {}, click);
  ASSERT_TRUE(run_events_until([&] { return window->list_menu->isVisible(); }));
  EXPECT_EQ(list->current_selection(), 1);
  EXPECT_EQ(window->list_menu->pos(), cursor + QPoint(3, 3));
  const QList<QAction*> items = window->list_menu->actions();
  ASSERT_EQ(items.size(), 4);
  const char* captions[] = {"Copy link", "Download", "Author QQ", "QQ Group"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(items[i]->text(), captions[i]);
    EXPECT_TRUE(items[i]->isEnabled());
    EXPECT_FALSE(items[i]->isCheckable());
    EXPECT_TRUE(items[i]->shortcut().isEmpty());
  }
  window->list_menu->close();
}

TEST_F(MainWindowTest, MenuItemsCallTheirRoutinesAndTheOthersNothing) {
  std::vector<std::string> calls;
  WindowHandlers h;
  h.copy_selected_link = [&] { calls.push_back("copy"); };
  h.download_selected_link = [&] { calls.push_back("download"); };
  window->set_handlers(h);
  add_rows(2);
  window->Listbox->set_current_selection(0);

  struct Choice {
    int item;
    Qt::MouseButton button;
    std::vector<std::string> expected;
  };
  const Choice choices[] = {{0, Qt::LeftButton, {"copy"}},
                            {1, Qt::LeftButton, {"download"}},
                            {1, Qt::RightButton, {"download"}},
                            {2, Qt::LeftButton, {}},
                            {3, Qt::LeftButton, {}}};
  for (const Choice& choice : choices) {
    calls.clear();
    window->handle_list_right_click();
    QMenu* menu = window->list_menu;
    ASSERT_TRUE(run_events_until([&] { return menu->isVisible(); }));
    const QRect item = menu->actionGeometry(menu->actions()[choice.item]);
    QTest::mouseMove(menu, item.center());
    QTest::mouseClick(menu, choice.button, {}, item.center());
    run_events_until([&] { return !menu->isVisible(); }, 1000);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(calls, choice.expected) << choice.item;
  }
}

// Each event of a control reaches its own routine, and nothing else runs.
TEST_F(MainWindowTest, EachEventCallsItsRoutine) {
  std::vector<std::string> calls;
  WindowHandlers h;
  h.handle_keyword_key = [&](int key) { calls.push_back("key " + std::to_string(key)); };
  h.handle_search_click = [&] { calls.push_back("search"); };
  h.handle_load_more_click = [&] { calls.push_back("load"); };
  h.handle_list_double_click = [&] { calls.push_back("double"); };
  h.handle_play_label_click = [&] { calls.push_back("play"); };
  h.handle_bar_change = [&] { calls.push_back("bar " + std::to_string(window->Bar->position())); };
  h.now_playing_tick = [&] { calls.push_back("tick"); };
  window->set_handlers(h);
  add_rows(2);

  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Enter in the keyword box",
       [&] { QTest::keyClick(window->Edit_Keyword, Qt::Key_Return); },
       {"key 13"}},
      {"keypad Enter",
       [&] { QTest::keyClick(window->Edit_Keyword, Qt::Key_Enter, Qt::KeypadModifier); },
       {"key 13"}},
      {"a letter", [&] { QTest::keyClick(window->Edit_Keyword, Qt::Key_A); }, {"key 65"}},
      {"Search", [&] { QTest::mouseClick(window->Button_Search, Qt::LeftButton); }, {"search"}},
      {"Load More",
       [&] {
         window->Load->setEnabled(true);
         QTest::mouseClick(window->Load, Qt::LeftButton);
       },
       {"load"}},
      {"double-click on a row",
       [&] { QTest::mouseDClick(window->Listbox->viewport(), Qt::LeftButton, {}, row_centre(0)); },
       {"double"}},
      {"left release over Play",
       [&] { QTest::mouseClick(window->Play, Qt::LeftButton); },
       {"play"}},
      {"right release over Play", [&] { QTest::mouseClick(window->Play, Qt::RightButton); }, {}},
      {"arrow key on Bar", [&] { QTest::keyClick(window->Bar, Qt::Key_Right); }, {"bar 1"}},
      {"program sets Bar", [&] { window->Bar->set_position(700); }, {}},
  };
  for (const Case& c : cases) {
    calls.clear();
    c.act();
    EXPECT_EQ(calls, c.expected) << c.what;
  }

  calls.clear();
  window->Time->set_period(5);
  ASSERT_TRUE(run_events_until([&] { return calls.size() >= 2; }));
  window->Time->set_period(0);
  for (const std::string& call : calls) EXPECT_EQ(call, "tick");
}

TEST_F(MainWindowTest, KeyReachesTheBoxAfterItsRoutine) {
  std::vector<int> keys;
  WindowHandlers h;
  h.handle_keyword_key = [&](int key) { keys.push_back(key); };
  window->set_handlers(h);
  window->Edit_Keyword->clear();
  QTest::keyClicks(window->Edit_Keyword, "ab");
  EXPECT_EQ(window->Edit_Keyword->text(), "ab");
  EXPECT_EQ(keys, (std::vector<int>{65, 66}));
}

TEST_F(MainWindowTest, CloseRequestIsAskedAndAFalseKeepsTheWindow) {
  int asked = 0;
  WindowHandlers h;
  h.handle_close_request = [&] {
    ++asked;
    return false;
  };
  window->set_handlers(h);
  window->close();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(window->isVisible());
}

}  // namespace
}  // namespace sonvela::app
