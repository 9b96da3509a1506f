// The player panel in the real window, with the carried engine on the
// no-sound device and sonvela-catalog in this process on loopback serving a
// 30-second song (made by ffmpeg) with a cover picture and a lyric line
// every second:
//  - BM_DoubleClickToFirstAudio: from the double-click on the row to the
//    first audio handed to the output (the engine's position leaving 0, as
//    bench_engine measures it), median of 20 plays, beside the engine's own
//    open-to-first-buffer time for the same URL in the same run;
//    overhead_ms is the controller's part (cover fetch, picture, captions).
//    handler_ms is the time the window is busy in the double-click routine.
//  - BM_NowPlayingTick: one now_playing_tick on the playing song.
//  - BM_PlayingCpu: CPU of this whole process (window, timer, engine,
//    catalog) while the song plays with the window's event loop running,
//    beside the engine playing the same URL with no window.
//    SONVELA_BENCH_PLAY_SECONDS sets how long each runs (default 1, so that
//    the smoke run stays short); the figure of record uses 20.
//  - BM_LongestUiGapSteppingSilentLinks: the longest gap between the events
//    of a 5 ms timer on the user-interface thread while a page of rows whose
//    cover and media hosts accept and never answer is stepped through, from
//    the double-click on the first to the stop after the full round.
//    SONVELA_BENCH_SILENT_ROWS sets how many (default 3, so that the smoke
//    run stays short: each row waits out the open's timeout); the figure of
//    record uses 10.
//  - BM_FirstDoubleClickAfterStartUp: a fresh client process per play (the
//    client's own start-up on the offscreen platform, the list given one
//    catalog row), a second after its first paint the row is double-clicked:
//    the time to the first audio handed to the output, median of
//    SONVELA_BENCH_STARTS starts (default 3, so that the smoke run stays
//    short; the figure of record uses 10), with the engine readied after
//    the first paint as the client does (warm_ms) and without (cold_ms),
//    the two in turn.

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/result_list.h"
#include "app/thread_background_work.h"
#include "app/window_now_playing_panel.h"
#include "app/window_search_controls.h"
#include "app/window_timer.h"
#include "catalog/fixture_files.h"
#include "player/cover_picture.h"
#include "player/engine_library.h"
#include "player/now_playing.h"
#include "player/player_engine.h"
#include "player/player_playback.h"
#include "search/search_commands.h"
#include "served_library.h"
#include "silent_host.h"
#include "window_bench_support.h"

namespace sonvela::app::bench {
namespace {

constexpr int kLimitMs = 20000;
constexpr int kSongSeconds = 30;

std::string lyrics_every_second() {
  std::string lrc;
  for (int s = 0; s < kSongSeconds; ++s) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "[00:%02d.00]", s);
    lrc += tag + std::string("第") + std::to_string(s) + "句\n";
  }
  return lrc;
}

// The window with the routines the client binds for the list and the panel.
struct PlayerWindow {
  testing::ServedLibrary library{[](const std::string& root) {
    std::filesystem::create_directories(root + "/a");
    testing::write_tone_mp3(root + "/a/01.mp3", std::string(testing::kDefaultKeyword) + " 01",
                            "歌手甲", kSongSeconds);
    catalog::testing::write_file(root + "/a/01.lrc", lyrics_every_second());
    catalog::testing::write_file(root + "/a/cover.png", testing::solid_png(0xD02030, 300, 300));
  }};
  player::PlayerState state;
  player::PlayerEngine& engine = state.player.emplace();
  MainWindow window;
  WindowNowPlayingPanel panel{window};
  player::PlayerPlayback playback{engine};
  ThreadBackgroundWork work;
  player::NowPlayingController controller{
      state,
      panel,
      playback,
      work,
      [](const Text& url) { return player::fetch_cover_picture(url); },
      Text("http://" + library.host() + "/")};
  bool ready = false;

  PlayerWindow() {
    player::install_engine_library();
    if (engine.init(0) != 1) return;
    // The list comes from a real search.
    WindowSearchControls controls(window);
    search::SearchCommands commands(controls,
                                    search::SearchSettings{Text(library.host()), std::nullopt});
    commands.handle_search_click();
    if (!wait_in_event_loop([] { return search::running_search_workers() == 0; }, kLimitMs)) return;
    WindowHandlers handlers;
    handlers.handle_list_double_click = [this] { controller.handle_list_double_click(); };
    handlers.now_playing_tick = [this] { controller.now_playing_tick(); };
    window.set_handlers(handlers);
    window.show();
    ready = window.Listbox->row_count() == 1;
  }

  void double_click_row() {
    ResultList* list = window.Listbox;
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(list->model()->index(0, 1)).center());
  }
  Text cell(int column) const { return window.Listbox->cell_text(0, column); }
  void stop_playing() {
    window.Time->set_period(0);
    engine.stop(state.stream_handle);
    engine.stream_free(state.stream_handle);
    state.stream_handle = 0;
  }
  // The row opens in the background: first the play look and the stream.
  bool wait_opened() {
    return wait_in_event_loop([this] { return state.stream_handle != 0; }, kLimitMs);
  }
  bool wait_first_audio(player::StreamHandle h) {
    const auto until = Clock::now() + std::chrono::milliseconds(kLimitMs);
    while (engine.get_position(h) <= 0) {
      if (h == 0 || Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
  }

  static PlayerWindow& get() {
    bench_application();
    static PlayerWindow* w = new PlayerWindow;  // lives to the end of the program
    return *w;
  }
};

// The output takes data once per 23 ms period; start each play at a random
// point of it, as bench_engine does.
void random_pause() {
  static std::mt19937 random(1);
  std::this_thread::sleep_for(std::chrono::microseconds(random() % 23000));
}

void BM_DoubleClickToFirstAudio(benchmark::State& state) {
  PlayerWindow& w = PlayerWindow::get();
  if (!w.ready) {
    state.SkipWithError("the engine or the list is not ready");
    return;
  }
  const int plays = env_count("SONVELA_BENCH_PLAYS", 20);
  std::vector<double> client, handler, engine, cover;
  for (auto _ : state) {
    for (int i = 0; i < plays; ++i) {
      random_pause();
      auto start = Clock::now();
      w.double_click_row();
      const auto returned = Clock::now();
      if (!w.wait_opened() || !w.wait_first_audio(w.state.stream_handle)) {
        state.SkipWithError("the row did not play");
        return;
      }
      client.push_back(ms_between(start, Clock::now()));
      handler.push_back(ms_between(start, returned));
      w.stop_playing();

      random_pause();
      start = Clock::now();
      const player::StreamHandle h = w.engine.create_stream({}, {}, w.cell(4));
      w.engine.play(h);
      if (!w.wait_first_audio(h)) {
        state.SkipWithError("the engine did not play the URL");
        return;
      }
      engine.push_back(ms_between(start, Clock::now()));
      w.engine.stream_free(h);

      start = Clock::now();
      const Bytes picture = player::fetch_cover_picture(w.cell(5));
      cover.push_back(ms_between(start, Clock::now()));
      if (picture.empty()) {
        state.SkipWithError("no cover");
        return;
      }
    }
    state.SetIterationTime(median(client) / 1000);
  }
  state.counters["client_ms"] = median(client);
  state.counters["engine_ms"] = median(engine);
  state.counters["overhead_ms"] = median(client) - median(engine);
  state.counters["handler_ms"] = median(handler);
  state.counters["cover_fetch_ms"] = median(cover);
}
BENCHMARK(BM_DoubleClickToFirstAudio)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_NowPlayingTick(benchmark::State& state) {
  PlayerWindow& w = PlayerWindow::get();
  if (!w.ready) {
    state.SkipWithError("the engine or the list is not ready");
    return;
  }
  w.double_click_row();
  if (!w.wait_opened() || !w.wait_first_audio(w.state.stream_handle)) {
    state.SkipWithError("the row did not play");
    return;
  }
  w.window.Time->set_period(0);  // only the benchmark ticks
  for (auto _ : state) w.controller.now_playing_tick();
  w.stop_playing();
}
BENCHMARK(BM_NowPlayingTick)->Unit(benchmark::kMicrosecond);

double play_seconds() {
  const char* value = std::getenv("SONVELA_BENCH_PLAY_SECONDS");
  const double seconds = value ? std::atof(value) : 0.0;
  return seconds > 0 && seconds < kSongSeconds - 2 ? seconds : 1.0;
}

void BM_PlayingCpu(benchmark::State& state) {
  PlayerWindow& w = PlayerWindow::get();
  if (!w.ready) {
    state.SkipWithError("the engine or the list is not ready");
    return;
  }
  const double seconds = play_seconds();
  for (auto _ : state) {
    // The client: the window's event loop runs, the timer ticks every 100 ms.
    w.double_click_row();
    double cpu = process_cpu_seconds();
    auto start = Clock::now();
    QEventLoop loop;  // nothing of the benchmark's own wakes it meanwhile
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double client = (process_cpu_seconds() - cpu) / (ms_between(start, Clock::now()) / 1000);
    const bool played = w.engine.get_position(w.state.stream_handle) > 0;
    w.stop_playing();

    // The engine alone, the window idle.
    const player::StreamHandle h = w.engine.create_stream({}, {}, w.cell(4));
    w.engine.play(h);
    cpu = process_cpu_seconds();
    start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double engine = (process_cpu_seconds() - cpu) / (ms_between(start, Clock::now()) / 1000);
    w.engine.stream_free(h);
    if (!played) {
      state.SkipWithError("the row did not play");
      return;
    }
    state.SetIterationTime(seconds);
    state.counters["client_cpu_percent"] = client * 100;
    state.counters["engine_only_cpu_percent"] = engine * 100;
  }
}
BENCHMARK(BM_PlayingCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One fresh client process: the milliseconds from its first double-click to
// the first audio; -1 when it did not play.
double first_play_ms(const std::string& media, const std::string& cover, const char* mode) {
  const std::string command =
      std::string(SONVELA_FIRST_PLAY_PROBE) + " '" + media + "' '" + cover + "' " + mode;
  FILE* probe = ::popen(command.c_str(), "r");
  if (probe == nullptr) return -1;
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, probe) != nullptr;
  ::pclose(probe);
  return read ? std::atof(line) : -1;
}

void BM_FirstDoubleClickAfterStartUp(benchmark::State& state) {
  PlayerWindow& w = PlayerWindow::get();
  if (!w.ready) {
    state.SkipWithError("the engine or the list is not ready");
    return;
  }
  const int starts = env_count("SONVELA_BENCH_STARTS", 3);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::vector<double> warm, cold;
  for (auto _ : state) {
    for (int i = 0; i < starts; ++i) {
      for (auto [mode, into] : {std::pair{"warm", &warm}, std::pair{"cold", &cold}}) {
        const double ms = first_play_ms(w.cell(4).str(), w.cell(5).str(), mode);
        if (ms < 0) {
          state.SkipWithError("the probe did not play");
          return;
        }
        into->push_back(ms);
      }
    }
    state.SetIterationTime(median(warm) / 1000);
  }
  state.counters["warm_ms"] = median(warm);
  state.counters["cold_ms"] = median(cold);
  state.counters["warm_max_ms"] = *std::max_element(warm.begin(), warm.end());
}
BENCHMARK(BM_FirstDoubleClickAfterStartUp)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Last: it replaces the list.
void BM_LongestUiGapSteppingSilentLinks(benchmark::State& state) {
  PlayerWindow& w = PlayerWindow::get();
  if (!w.ready) {
    state.SkipWithError("the engine or the list is not ready");
    return;
  }
  const int rows = env_count("SONVELA_BENCH_SILENT_ROWS", 3);
  for (auto _ : state) {
    testing::SilentHost silent;
    ResultList* list = w.window.Listbox;
    list->delete_all_rows();
    for (int i = 0; i < rows; ++i) {
      const int row = list->append_row();
      list->set_cell_text(row, 0, Text(std::to_string(row + 1)));
      list->set_cell_text(row, 1, Text("silent " + std::to_string(row + 1)));
      list->set_cell_text(row, 2, Text("host"));
      list->set_cell_text(row, 4, Text(silent.url("/media/" + std::to_string(row))));
      list->set_cell_text(row, 5, Text(silent.url("/cover/" + std::to_string(row))));
    }
    double longest = 0;
    Clock::time_point last = Clock::now();
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
      const auto now = Clock::now();
      longest = std::max(longest, ms_between(last, now));
      last = now;
    });
    const auto start = Clock::now();
    beat.start(5);
    last = Clock::now();
    list->set_current_selection(0);
    emit list->double_clicked();
    // The full round has failed: the last row says so and the clock stops.
    const QString cannot_play = QString::fromUtf8(player::kCannotPlayCaption);
    const bool done = wait_in_event_loop(
        [&] {
          return list->current_selection() == rows - 1 && w.window.Time->period() == 0 &&
                 w.window.Lrc_text->text() == cannot_play;
        },
        rows * kLimitMs);
    beat.stop();
    if (!done) {
      state.SkipWithError("the silent rows were not stepped through");
      return;
    }
    state.SetIterationTime(longest / 1000);
    state.counters["longest_gap_ms"] = longest;
    state.counters["rows"] = rows;
    state.counters["round_seconds"] = ms_between(start, Clock::now()) / 1000;
    state.counters["requests"] = silent.accepted();
  }
}
BENCHMARK(BM_LongestUiGapSteppingSilentLinks)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sonvela::app::bench
