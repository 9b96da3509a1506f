// Search in the real window (its search controls and commands) against
// sonvela-catalog running in this process on loopback, over 24 songs that
// match the window's default keyword:
//  - BM_SearchClickToLastRow: from the Search click to the last cell of the
//    page's tenth row written, median of 50 searches, beside the same POST
//    (same URL, headers and body) made by a plain libcurl call in the same
//    run; extra_ms is our time over curl's.
//  - BM_LongestUiGapDuringSearches: the longest gap between the events of a
//    5 ms timer on the user-interface thread while 20 searches run.
//  - BM_ResidentMemoryAcrossSearches: resident memory after the first tenth
//    of the searches and after the last. SONVELA_BENCH_SEARCHES sets how
//    many (default 100, so that the smoke run stays short); the figure of
//    record uses 1000.
//  - BM_FailedSearchToMessage: from the Search click to the failure message
//    on screen, for a refused connection (median of 20) and for a host that
//    never answers the connect (one search with a 2 s request timeout: it
//    must give up within those 2 s).
//  - BM_TenThousandResults: one answer of 10,000 results listed: the time
//    to the last row, the longest gap of a 5 ms timer meanwhile, and the
//    resident memory it added.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/result_list.h"
#include "app/window_search_controls.h"
#include "search/search_commands.h"
#include "search/search_request.h"
#include "served_library.h"
#include "support/loopback_server.h"
#include "window_bench_support.h"

namespace sonvela::app::bench {
namespace {

constexpr int kLimitMs = 20000;  // a search that takes longer has failed

// The window with the client's search routines, posting to the catalog.
struct SearchWindow {
  testing::ServedLibrary library{
      [](const std::string& root) { testing::write_keyword_songs(root, 24); }};
  MainWindow window;
  WindowSearchControls controls{window};
  search::SearchCommands commands{controls,
                                  search::SearchSettings{Text(library.host()), std::nullopt}};
  Clock::time_point last_cell_written{};

  SearchWindow() {
    WindowHandlers handlers;
    handlers.handle_search_click = [this] { commands.handle_search_click(); };
    handlers.handle_load_more_click = [this] { commands.handle_load_more_click(); };
    window.set_handlers(handlers);
    window.show();
    // Every cell the worker writes lands in the list's model on this thread.
    QObject::connect(window.Listbox->model(), &QAbstractItemModel::dataChanged,
                     [this] { last_cell_written = Clock::now(); });
  }

  // Clicks Search and runs events until the worker has ended; false on failure.
  bool search() {
    QTest::mouseClick(window.Button_Search, Qt::LeftButton);
    return wait_in_event_loop([] { return search::running_search_workers() == 0; }, kLimitMs) &&
           window.Listbox->row_count() == 10;
  }

  static SearchWindow& get() {
    bench_application();
    static SearchWindow* w = new SearchWindow;  // lives to the end: a worker may hold it
    return *w;
  }
};

// The same request the worker sends, by libcurl alone: a fresh handle and
// connection each time, as the worker's request object has.
double curl_post_ms(const std::string& host, const std::string& body) {
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  const std::string block = search::search_header_template(Text(host)).str();
  std::size_t from = block.find("\r\n") + 2;  // the request line is curl's own
  while (from < block.size()) {
    const std::size_t end = std::min(block.find("\r\n", from), block.size());
    const std::string line = block.substr(from, end - from);
    if (!line.starts_with("Content-Length")) headers = curl_slist_append(headers, line.c_str());
    from = end + 2;
  }
  std::string answer;
  const std::string url = search::search_endpoint_url(Text(host)).str();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char*, std::size_t size, std::size_t n, void* out) {
        static_cast<std::string*>(out)->resize(static_cast<std::string*>(out)->size() + size * n);
        return size * n;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  const auto start = Clock::now();
  const CURLcode code = curl_easy_perform(curl);
  const double ms = ms_between(start, Clock::now());
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return code == CURLE_OK && !answer.empty() ? ms : -1;
}

void BM_SearchClickToLastRow(benchmark::State& state) {
  SearchWindow& w = SearchWindow::get();
  const std::string body = "input=%E6%8A%96%E9%9F%B3%E7%83%AD%E6%AD%8C&filter=name&type=qq&page=1";
  std::vector<double> ours, curl;
  for (auto _ : state) {
    for (int i = 0; i < 50; ++i) {
      const auto start = Clock::now();
      if (!w.search()) {
        state.SkipWithError("the search did not fill the list");
        return;
      }
      ours.push_back(ms_between(start, w.last_cell_written));
      const double plain = curl_post_ms(w.library.host(), body);
      if (plain < 0) {
        state.SkipWithError("curl's POST failed");
        return;
      }
      curl.push_back(plain);
    }
    state.SetIterationTime(median(ours) / 1000);
  }
  state.counters["ours_median_ms"] = median(ours);
  state.counters["curl_median_ms"] = median(curl);
  state.counters["extra_ms"] = median(ours) - median(curl);
}
BENCHMARK(BM_SearchClickToLastRow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LongestUiGapDuringSearches(benchmark::State& state) {
  SearchWindow& w = SearchWindow::get();
  for (auto _ : state) {
    int started = 0;
    double longest = 0;
    Clock::time_point last = Clock::now();
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
      const auto now = Clock::now();
      longest = std::max(longest, ms_between(last, now));
      last = now;
    });
    // The next search starts from the event loop as soon as one ends.
    QTimer starter;
    QObject::connect(&starter, &QTimer::timeout, [&] {
      if (search::running_search_workers() == 0 && started < 20) {
        ++started;
        w.window.Button_Search->click();
      }
    });
    beat.start(5);
    last = Clock::now();
    starter.start(0);
    const bool done = wait_in_event_loop(
        [&] { return started == 20 && search::running_search_workers() == 0; }, 20 * kLimitMs);
    beat.stop();
    starter.stop();
    if (!done) {
      state.SkipWithError("the searches did not end");
      return;
    }
    state.SetIterationTime(longest / 1000);
    state.counters["longest_gap_ms"] = longest;
  }
}
BENCHMARK(BM_LongestUiGapDuringSearches)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ResidentMemoryAcrossSearches(benchmark::State& state) {
  SearchWindow& w = SearchWindow::get();
  const int searches = env_count("SONVELA_BENCH_SEARCHES", 100);
  for (auto _ : state) {
    long warm = -1;
    const auto start = Clock::now();
    for (int i = 1; i <= searches; ++i) {
      if (!w.search()) {
        state.SkipWithError("the search did not fill the list");
        return;
      }
      if (i == std::max(1, searches / 10)) warm = resident_kb();
    }
    const long end = resident_kb();
    state.SetIterationTime(ms_between(start, Clock::now()) / 1000);
    state.counters["searches"] = searches;
    state.counters["rss_warm_kb"] = static_cast<double>(warm);
    state.counters["rss_end_kb"] = static_cast<double>(end);
    state.counters["growth_kb"] = static_cast<double>(end - warm);
  }
}
BENCHMARK(BM_ResidentMemoryAcrossSearches)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A window whose search posts to `host` with a request timeout of its own.
struct OtherServiceWindow {
  MainWindow window;
  WindowSearchControls controls{window};
  search::SearchCommands commands;

  OtherServiceWindow(const std::string& host, std::chrono::milliseconds timeout)
      : commands(controls, search::SearchSettings{Text(host), timeout}) {
    WindowHandlers handlers;
    handlers.handle_search_click = [this] { commands.handle_search_click(); };
    window.set_handlers(handlers);
    window.show();
  }
};

// The time from now until the next message box shows (it is closed at
// once); -1 when none shows within `limit_ms`.
double ms_to_next_message_box(Clock::time_point from, int limit_ms) {
  double shown_after = -1;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        box && box->isVisible()) {
      if (shown_after < 0) shown_after = ms_between(from, Clock::now());
      box->close();
    }
  });
  look.start(0);
  wait_in_event_loop([&] { return shown_after >= 0 && search::running_search_workers() == 0; },
                     limit_ms);
  return shown_after;
}

// A port on 127.0.0.1 whose listening queue is full: connects go unanswered,
// as with a host that drops them.
struct UnansweredPort {
  int listen_fd = -1;
  std::vector<int> queued;
  int port = 0;
  UnansweredPort() {
    listen_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ::bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd, 0);
    ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&addr), &length);
    port = ntohs(addr.sin_port);
    for (int i = 0; i < 4; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      queued.push_back(fd);
    }
  }
  ~UnansweredPort() {
    for (const int fd : queued) ::close(fd);
    ::close(listen_fd);
  }
};

void BM_FailedSearchToMessage(benchmark::State& state) {
  bench_application();
  constexpr std::chrono::milliseconds kRequestTimeout{2000};
  static sonvela::testing::RefusedPort refused;
  static UnansweredPort unanswered;
  const std::string refused_url = refused.url("/");  // http://127.0.0.1:port/
  // The windows live to the end, like the application object.
  static auto& refusing =
      *new OtherServiceWindow(refused_url.substr(7, refused_url.size() - 8), kRequestTimeout);
  static auto& silent =
      *new OtherServiceWindow("127.0.0.1:" + std::to_string(unanswered.port), kRequestTimeout);
  for (auto _ : state) {
    std::vector<double> refused_ms;
    for (int i = 0; i < 20; ++i) {
      const auto start = Clock::now();
      refusing.window.Button_Search->click();
      refused_ms.push_back(ms_to_next_message_box(start, kLimitMs));
    }
    const auto start = Clock::now();
    silent.window.Button_Search->click();
    const double unanswered_ms = ms_to_next_message_box(start, kLimitMs);
    if (*std::min_element(refused_ms.begin(), refused_ms.end()) < 0 || unanswered_ms < 0) {
      state.SkipWithError("no message came");
      return;
    }
    state.SetIterationTime(median(refused_ms) / 1000);
    state.counters["refused_median_ms"] = median(refused_ms);
    state.counters["refused_max_ms"] = *std::max_element(refused_ms.begin(), refused_ms.end());
    state.counters["unanswered_ms"] = unanswered_ms;
    state.counters["request_timeout_ms"] = static_cast<double>(kRequestTimeout.count());
  }
}
BENCHMARK(BM_FailedSearchToMessage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TenThousandResults(benchmark::State& state) {
  bench_application();
  constexpr int kResults = 10000;
  std::string data;
  for (int i = 1; i <= kResults; ++i) {
    const std::string n = std::to_string(i);
    data += (i > 1 ? "," : "") + std::string(R"({"title":"Song )") + n + R"(","author":"Singer )" +
            n + R"(","lrc":null,"url":"http:\/\/127.0.0.1\/media\/)" + n +
            R"(","pic":"http:\/\/127.0.0.1\/cover\/)" + n + R"("})";
  }
  const std::string body = R"({"code":200,"error":"","data":[)" + data + "]}";
  httplib::Server server;
  server.Post("/music/so/", [&body](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Left alive at the end, like the application object: a worker may still hold it.
  auto& w = *new OtherServiceWindow("127.0.0.1:" + std::to_string(port),
                                    std::chrono::milliseconds(15000));
  for (auto _ : state) {
    const long before = resident_kb();
    double longest = 0;
    Clock::time_point last = Clock::now();
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
      const auto now = Clock::now();
      longest = std::max(longest, ms_between(last, now));
      last = now;
    });
    beat.start(5);
    const auto start = Clock::now();
    last = start;
    w.window.Button_Search->click();
    const bool done =
        wait_in_event_loop([] { return search::running_search_workers() == 0; }, 10 * kLimitMs);
    const double listed_ms = ms_between(start, Clock::now());
    beat.stop();
    if (!done || w.window.Listbox->row_count() != kResults) {
      state.SkipWithError("the results were not listed");
      break;
    }
    state.SetIterationTime(listed_ms / 1000);
    state.counters["listed_ms"] = listed_ms;
    state.counters["longest_gap_ms"] = longest;
    state.counters["rss_added_kb"] = static_cast<double>(resident_kb() - before);
  }
  server.stop();
  serving.join();
}
BENCHMARK(BM_TenThousandResults)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sonvela::app::bench
