// The control classes behind the window: the result list, the seek slider,
// the timer, the picture box and the play label.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "app/key_codes.h"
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

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { test_application(); }
};

// GBK "抖音" (0xB6B6 0xD2F4) and a trail byte that looks like ASCII '@'.
const Text kGbkTitle("\xB6\xB6\xD2\xF4");
const Text kTrailAt("\x81\x40");  // GBK 0x8140, U+4E02

TEST_F(ControlsTest, ListCellsHoldTextAndShowItConverted) {
  ResultList list;
  EXPECT_EQ(list.append_row(), 0);
  EXPECT_EQ(list.append_row(), 1);
  EXPECT_EQ(list.row_count(), 2);
  list.set_cell_text(1, 1, kGbkTitle);
  list.set_cell_text(1, 2, kTrailAt);
  EXPECT_EQ(list.cell_text(1, 1), kGbkTitle);
  EXPECT_EQ(list.cell_text(1, 2), kTrailAt);
  EXPECT_EQ(list.item(1, 1)->text(), QString::fromUtf8("抖音"));
  EXPECT_EQ(list.item(1, 2)->text(), QString(QChar(0x4E02)));
  EXPECT_EQ(list.cell_text(0, 1), "");  // a new row's cells are empty

  // Cells that do not exist read empty and ignore writes.
  for (auto [row, column] : {std::pair{-1, 0}, {2, 0}, {0, 6}, {0, -1}}) {
    list.set_cell_text(row, column, "x");
    EXPECT_EQ(list.cell_text(row, column), "") << row << "," << column;
  }
  EXPECT_EQ(list.row_count(), 2);

  list.delete_all_rows();
  EXPECT_EQ(list.row_count(), 0);
  EXPECT_EQ(list.current_selection(), -1);
  EXPECT_EQ(list.append_row(), 0);
}

// Cells keep their bytes as they were written, even those that do not
// survive a conversion to UTF-16 and back, in every column, hidden or not.
TEST_F(ControlsTest, ListCellsGiveBackTheirExactBytes) {
  std::string long_bytes;
  QString long_shown;
  for (int i = 0; i < 2000; ++i) {
    long_bytes += "[00:01.00]\xB6\xB6\xD2\xF4\r\n";
    long_shown += QString::fromUtf8("[00:01.00]抖音\r\n");
  }
  struct Case {
    const char* name;
    Text bytes;
    QString shown;
    bool lossy;  // what is shown converts back to other bytes
  };
  const Case cases[] = {
      {"ascii", "http://example.net/song?id=1&q=320", "http://example.net/song?id=1&q=320", false},
      {"gbk", kGbkTitle, QString::fromUtf8("抖音"), false},
      {"cut character", "\xD2\xF4\xB6", QString::fromUtf8("音\uFFFD"), true},
      {"bad trail byte", "\x81\x7F", QString::fromUtf8("\uFFFD\x7F"), true},
      {"empty", "", "", false},
      {"long lyrics", Text(long_bytes), long_shown, false},
      {"user-defined area", "\xFE\xFE", QString(QChar(0xE4C5)), false},
  };
  ResultList list;
  std::vector<int> changed_roles;
  QObject::connect(list.model(), &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                     changed_roles.insert(changed_roles.end(), roles.begin(), roles.end());
                   });
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const int column = i % ResultList::kColumns;
    ASSERT_EQ(list.append_row(), i);
    list.set_cell_text(i, column, "an older, longer text to be replaced");
    changed_roles.clear();
    list.set_cell_text(i, column, c.bytes);
    EXPECT_EQ(list.cell_text(i, column), c.bytes);
    EXPECT_EQ(list.model()->data(list.model()->index(i, column)).toString(), c.shown);
    EXPECT_EQ(to_text(c.shown) != c.bytes, c.lossy);
    EXPECT_NE(std::ranges::find(changed_roles, Qt::DisplayRole), changed_roles.end());
  }
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)  // later rows left them alone
    EXPECT_EQ(list.cell_text(i, i % ResultList::kColumns), cases[i].bytes) << cases[i].name;
}

TEST_F(ControlsTest, SelectionWriteSelectsFocusesAndNeverScrolls) {
  ResultList list;
  list.resize(300, 120);
  for (int i = 0; i < 50; ++i) list.append_row();
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  const int scrolled = list.verticalScrollBar()->value();

  list.set_current_selection(40);
  EXPECT_EQ(list.current_selection(), 40);
  EXPECT_EQ(list.currentIndex().row(), 40);  // the focused row
  EXPECT_EQ(list.verticalScrollBar()->value(), scrolled);
  list.set_current_selection(3);
  EXPECT_EQ(list.current_selection(), 3);
  EXPECT_EQ(list.selectionModel()->selectedRows().size(), 1);

  for (int none : {-1, 50, 1000}) {
    list.set_current_selection(3);
    list.set_current_selection(none);
    EXPECT_EQ(list.current_selection(), -1) << none;
  }
  EXPECT_TRUE(list.hasAutoScroll());  // dragging still scrolls
}

TEST_F(ControlsTest, ClicksSelectRowsAndEmptySpaceSelectsNone) {
  ResultList list;
  list.resize(400, 300);
  for (int i = 0; i < 3; ++i) list.append_row();
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  const QPoint row2 = list.visualRect(list.model()->index(2, 0)).center();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row2);
  EXPECT_EQ(list.current_selection(), 2);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(20, 280));
  EXPECT_EQ(list.current_selection(), -1);

  int doubles = 0, rights = 0;
  QObject::connect(&list, &ResultList::double_clicked, [&] { ++doubles; });
  QObject::connect(&list, &ResultList::right_clicked, [&] { ++rights; });
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, row2);
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(20, 280));
  QTest::mouseClick(list.viewport(), Qt::RightButton, {}, row2);
  EXPECT_EQ(doubles, 2);  // anywhere in the list; the routine checks the selection
  EXPECT_EQ(rights, 1);
  EXPECT_EQ(list.current_selection(), 2);  // a right click on a row selects it
}

TEST_F(ControlsTest, SelectionLooksTheSameWithoutTheFocus) {
  ResultList list;
  const QPalette& p = list.palette();
  EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight),
            p.color(QPalette::Active, QPalette::Highlight));
  EXPECT_EQ(p.color(QPalette::Inactive, QPalette::HighlightedText),
            p.color(QPalette::Active, QPalette::HighlightedText));
}

class SliderTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    slider.setGeometry(0, 0, 520, 18);
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    QObject::connect(&slider, &StepSlider::stepped, [this] { seen.push_back(slider.position()); });
  }
  QPoint handle_centre() {
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.upsideDown = false;
    return slider.style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider)
        .center();
  }
  StepSlider slider;
  std::vector<int> seen;  // the position each change event found
};

TEST_F(SliderTest, KeysRaiseOneChangeEachWithTheNewPosition) {
  slider.set_position(500);
  struct Step {
    Qt::Key key;
    int position;
  };
  const Step steps[] = {{Qt::Key_Right, 501},    {Qt::Key_Left, 500}, {Qt::Key_PageUp, 550},
                        {Qt::Key_PageDown, 500}, {Qt::Key_End, 1000}, {Qt::Key_Home, 0}};
  std::vector<int> expected;
  for (const Step& step : steps) {
    QTest::keyClick(&slider, step.key);
    expected.push_back(step.position);
  }
  EXPECT_EQ(seen, expected);
}

TEST_F(SliderTest, ProgramSetsPositionClampedAndSilently) {
  for (auto [set, read] : {std::pair{300, 300}, {-5, 0}, {1200, 1000}}) {
    slider.set_position(set);
    EXPECT_EQ(slider.position(), read);
  }
  EXPECT_TRUE(seen.empty());
}

TEST_F(SliderTest, DragRaisesEveryStepButNotItsEnd) {
  const QPoint start = handle_centre();
  QTest::mousePress(&slider, Qt::LeftButton, {}, start);
  QTest::mouseMove(&slider, start + QPoint(100, 0));
  QTest::mouseMove(&slider, start + QPoint(200, 0));
  const std::size_t during_drag = seen.size();
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, start + QPoint(200, 0));
  EXPECT_EQ(during_drag, 2u);
  EXPECT_EQ(seen.size(), during_drag);  // releasing where the last step left it raises nothing
  ASSERT_FALSE(seen.empty());
  EXPECT_GT(seen.back(), 300);
  EXPECT_EQ(seen.back(), slider.position());
}

TEST_F(SliderTest, ClickInTheChannelSteps) {
  slider.set_position(0);
  QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(400, 9));
  ASSERT_FALSE(seen.empty());
  EXPECT_GT(seen.front(), 0);
  EXPECT_EQ(seen.back(), slider.position());
}

TEST_F(ControlsTest, TimerPeriodStartsStopsAndIgnoresTheSameValue) {
  WindowTimer timer;
  int ticks = 0;
  QObject::connect(&timer, &WindowTimer::elapsed, [&] { ++ticks; });
  EXPECT_FALSE(timer.is_running());
  timer.set_period(10);
  EXPECT_EQ(timer.period(), 10);
  ASSERT_TRUE(run_events_until([&] { return ticks >= 3; }));
  timer.set_period(0);
  EXPECT_FALSE(timer.is_running());
  const int stopped_at = ticks;
  testing::run_events_for(50);
  EXPECT_EQ(ticks, stopped_at);

  // Writing the same period does not restart the count: the tick due first
  // still comes first.
  timer.set_period(400);
  testing::run_events_for(250);
  timer.set_period(400);
  EXPECT_TRUE(timer.is_running());
  EXPECT_LT(timer.remaining_ms(), 300);
}

QByteArray png_of(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

Bytes to_bytes(const QByteArray& a) { return Bytes(a.begin(), a.end()); }

TEST_F(ControlsTest, PictureIsStretchedOverTheWholeBox) {
  PictureBox box;
  box.resize(100, 100);
  // 10 x 40, left half red, right half blue: stretched, the halves become 50 x 100.
  QImage tall(10, 40, QImage::Format_RGB32);
  tall.fill(Qt::red);
  for (int y = 0; y < 40; ++y)
    for (int x = 5; x < 10; ++x) tall.setPixelColor(x, y, Qt::blue);
  for (const QImage& source : {tall, tall.scaled(300, 1200)}) {
    box.set_picture(to_bytes(png_of(source)));
    ASSERT_TRUE(box.has_picture());
    const QImage& shown = box.shown_picture();
    EXPECT_EQ(shown.size(), QSize(100, 100));
    EXPECT_EQ(shown.pixelColor(10, 5), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(90, 95), QColor(Qt::blue));
  }
  const QImage painted = box.grab().toImage();
  EXPECT_EQ(painted.pixelColor(90, 95), QColor(Qt::blue));

  box.set_picture({});
  EXPECT_FALSE(box.has_picture());
  box.set_picture(to_bytes("not an image"));
  EXPECT_FALSE(box.has_picture());
  // No picture: the placeholder, a dark square with a light note on it.
  const QImage placeholder = box.grab().toImage();
  EXPECT_EQ(placeholder.pixelColor(2, 2), QColor::fromRgb(kPlaceholderBackground));
  EXPECT_EQ(placeholder.pixelColor(97, 97), QColor::fromRgb(kPlaceholderBackground));
  EXPECT_EQ(placeholder.pixelColor(30, 50), QColor::fromRgb(kPlaceholderNote));  // the note's head
  // A fetched picture covers it whole again.
  box.set_picture(to_bytes(png_of(tall)));
  EXPECT_EQ(box.grab().toImage().pixelColor(30, 50), QColor(Qt::red));
}

TEST_F(ControlsTest, PlayLabelLookAndLeftRelease) {
  PlayLabel play;
  play.resize(90, 90);
  struct Look {
    const char* caption;
    int size, horizontal, vertical;
    Qt::Alignment alignment;
  };
  for (const Look& look : {Look{"||", 14, 2, 2, Qt::AlignRight | Qt::AlignBottom},
                           Look{">", 22, 1, 1, Qt::AlignHCenter | Qt::AlignVCenter},
                           Look{"x", 9, 0, 0, Qt::AlignLeft | Qt::AlignTop}}) {
    play.set_caption(look.caption);
    play.set_font_size(look.size);
    play.set_horizontal_alignment(look.horizontal);
    play.set_vertical_alignment(look.vertical);
    EXPECT_EQ(play.caption(), look.caption);
    EXPECT_EQ(play.font_size(), look.size);
    EXPECT_EQ(play.font().pointSize(), look.size);
    EXPECT_EQ(play.horizontal_alignment(), look.horizontal);
    EXPECT_EQ(play.vertical_alignment(), look.vertical);
    EXPECT_EQ(play.alignment(), look.alignment);
  }

  int releases = 0;
  QObject::connect(&play, &PlayLabel::left_released, [&] { ++releases; });
  QTest::mouseClick(&play, Qt::LeftButton, {}, QPoint(45, 45));
  QTest::mouseClick(&play, Qt::RightButton, {}, QPoint(45, 45));
  QTest::mousePress(&play, Qt::LeftButton, {}, QPoint(45, 45));
  QTest::mouseRelease(&play, Qt::LeftButton, {}, QPoint(200, 45));  // released elsewhere
  EXPECT_EQ(releases, 1);
}

TEST(KeyCodes, AreTheWindowsVirtualKeys) {
  const std::pair<int, int> cases[] = {
      {Qt::Key_Return, 13},   {Qt::Key_Enter, 13}, {Qt::Key_Escape, 27}, {Qt::Key_A, 65},
      {Qt::Key_Z, 90},        {Qt::Key_0, 48},     {Qt::Key_9, 57},      {Qt::Key_Space, 32},
      {Qt::Key_Left, 37},     {Qt::Key_Down, 40},  {Qt::Key_F1, 112},    {Qt::Key_Delete, 46},
      {Qt::Key_Backspace, 8}, {Qt::Key_unknown, 0}};
  for (auto [qt_key, code] : cases) EXPECT_EQ(windows_key_code(qt_key), code) << qt_key;
}

TEST(QtText, ConvertsGbkBothWays) {
  EXPECT_EQ(to_qstring(kGbkTitle), QString::fromUtf8("抖音"));
  EXPECT_EQ(to_text(QString::fromUtf8("抖音热歌 a")), Text("\xB6\xB6\xD2\xF4\xC8\xC8\xB8\xE8 a"));
  EXPECT_EQ(to_text(QString()), "");
  EXPECT_TRUE(to_qstring("").isEmpty());
}

}  // namespace
}  // namespace sonvela::app
