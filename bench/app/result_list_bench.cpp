// The result list against a plain QTableWidget holding the same text, in the
// same run, over rows shaped like the search service's results (a number, a
// Chinese title and singer, about 40 lines of lyrics, two URLs):
//  - BM_ResultListMemory: heap growth (glibc's bytes in use) of 10,000 rows
//    filled through set_cell_text, beside the plain table's items made with
//    from the same text converted; ratio is ours over plain.
//  - BM_ResultListPaint: one paint of the list's visible rows at the
//    window's size, scrolled to a new place each time, beside the plain
//    table with the same column widths; median of 100 paints.
//    SONVELA_BENCH_ROWS sets the row count of both (default 10,000).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QPixmap>
#include <QScrollBar>
#include <QTableWidget>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/qt_text.h"
#include "app/result_list.h"
#include "window_bench_support.h"

namespace sonvela::app::bench {
namespace {

constexpr int kDefaultRows = 10000;
constexpr int kLyricLines = 40;
constexpr int kPaints = 100;
constexpr QSize kListSize{774, 248};

using Row = std::array<Text, ResultList::kColumns>;

// Chinese words to vary the titles, singers and lyric lines from row to row.
const char* const kWords[] = {"抖音", "热歌", "夜空", "星星", "远方",
                              "故乡", "月光", "海风", "青春", "告白"};
constexpr int kWordCount = static_cast<int>(std::size(kWords));

Text gbk(const std::string& utf8) { return to_text(QString::fromStdString(utf8)); }

std::string words(int seed, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kWords[(seed + i * 7) % kWordCount];
  return out;
}

Row realistic_row(int r) {
  std::string lyrics;
  for (int line = 0; line < kLyricLines; ++line) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "[%02d:%02d.%02d]", line * 5 / 60, line * 5 % 60, r % 100);
    lyrics += tag + words(r + line, 5) + "\r\n";
  }
  const std::string id = std::to_string(100000 + r);
  return Row{Text(std::to_string(r + 1)),
             gbk(words(r, 3)),
             gbk(words(r * 3, 2)),
             gbk(lyrics),
             Text("http://music.example.net/song/media?id=" + id +
                  "&quality=320&format=mp3&token=a81f09c3e2"),
             Text("http://music.example.net/cover/" + id + "/500x500.jpg?param=album&v=2")};
}

std::vector<Row> realistic_rows(int count) {
  std::vector<Row> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (int r = 0; r < count; ++r) rows.push_back(realistic_row(r));
  return rows;
}

std::unique_ptr<ResultList> filled_list(const std::vector<Row>& rows) {
  auto list = std::make_unique<ResultList>();
  for (const Row& row : rows) {
    const int r = list->append_row();
    for (int c = 0; c < ResultList::kColumns; ++c)
      list->set_cell_text(r, c, row[static_cast<std::size_t>(c)]);
  }
  return list;
}

// Each item owns its string, as in a table filled from converted text.
std::unique_ptr<QTableWidget> filled_plain_table(const std::vector<Row>& rows) {
  auto table = std::make_unique<QTableWidget>(0, ResultList::kColumns);
  for (const Row& row : rows) {
    const int r = table->rowCount();
    table->insertRow(r);
    for (int c = 0; c < ResultList::kColumns; ++c) {
      auto* item = new QTableWidgetItem(to_qstring(row[static_cast<std::size_t>(c)]));
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      table->setItem(r, c, item);
    }
  }
  return table;
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

// Heap growth while `make` builds a table; the table is destroyed after.
template <class Make>
double heap_growth_bytes(Make make) {
  malloc_trim(0);
  const std::size_t before = heap_in_use();
  auto table = make();
  const std::size_t after = heap_in_use();
  return static_cast<double>(after) - static_cast<double>(before);
}

void BM_ResultListMemory(benchmark::State& state) {
  bench_application();
  const int count = env_count("SONVELA_BENCH_ROWS", kDefaultRows);
  const std::vector<Row> rows = realistic_rows(count);
  // First use of each kind of table loads styles and fonts; not counted.
  const std::vector<Row> warm(rows.begin(), rows.begin() + 1);
  filled_list(warm);
  filled_plain_table(warm);

  double ours = 0, plain = 0;
  for (auto _ : state) {
    ours = heap_growth_bytes([&] { return filled_list(rows); });
    plain = heap_growth_bytes([&] { return filled_plain_table(rows); });
  }
  state.counters["rows"] = count;
  state.counters["ours_kb"] = ours / 1024;
  state.counters["plain_kb"] = plain / 1024;
  state.counters["ours_bytes_per_row"] = ours / count;
  state.counters["plain_bytes_per_row"] = plain / count;
  state.counters["ratio"] = plain > 0 ? ours / plain : 0;
}
BENCHMARK(BM_ResultListMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Median time of one paint of `table`, scrolled to a new row each time.
double median_paint_ms(QTableWidget& table) {
  table.resize(kListSize);
  table.show();
  QPixmap canvas(kListSize);
  QScrollBar* bar = table.verticalScrollBar();
  std::vector<double> times;
  for (int i = 0; i < kPaints; ++i) {
    bar->setValue(bar->maximum() * i / kPaints);
    const auto start = Clock::now();
    table.viewport()->render(&canvas);
    times.push_back(ms_between(start, Clock::now()));
  }
  return median(times);
}

void BM_ResultListPaint(benchmark::State& state) {
  bench_application();
  const std::vector<Row> rows = realistic_rows(env_count("SONVELA_BENCH_ROWS", kDefaultRows));
  auto list = filled_list(rows);
  auto plain = filled_plain_table(rows);
  for (int c = 0; c < ResultList::kColumns; ++c) plain->setColumnWidth(c, list->columnWidth(c));
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ours = median_paint_ms(*list);
    theirs = median_paint_ms(*plain);
    state.SetIterationTime(ours / 1000);
  }
  state.counters["ours_ms"] = ours;
  state.counters["plain_ms"] = theirs;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_ResultListPaint)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sonvela::app::bench
