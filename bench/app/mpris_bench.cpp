// The desktop's media controls: two windows with the client's routines
// behind them, one with its media controls on a D-Bus session bus the
// benchmark starts (dbus-daemon), one without; the carried engine on the
// no-sound device; sonvela-catalog in this process serving a 30-second song.
//  - BM_PlayPauseOverBus: from a PlayPause call sent on the bus (by another
//    connection of this process, through the bus daemon) to the engine
//    reporting the stream paused; median of 50, beside the same pause from
//    the window's own play button (button_ms).
//  - BM_TickWithMediaControls / BM_TickWithoutMediaControls: one tick of the
//    100 ms timer with and without the media controls following it.
//  - BM_PlayingCpuWithMediaControls: CPU of this whole process while the
//    song plays with the window's event loop running, the window with media
//    controls beside the one without, in alternate rounds;
//    extra_cpu_percent is the difference in percent of one core.
//    SONVELA_BENCH_PLAY_SECONDS sets how long each plays (default 1, so the
//    smoke run stays short); the figure of record uses 10.

#include <benchmark/benchmark.h>

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/client_parts.h"
#include "app/main_window.h"
#include "app/mpris_service.h"
#include "app/play_label.h"
#include "app/result_list.h"
#include "app/window_search_controls.h"
#include "app/window_timer.h"
#include "catalog/fixture_files.h"
#include "player/engine_library.h"
#include "player/now_playing.h"
#include "player/player_engine.h"
#include "private_bus.h"
#include "search/search_commands.h"
#include "served_library.h"
#include "window_bench_support.h"

namespace sonvela::app::bench {
namespace {

constexpr int kLimitMs = 20000;
constexpr int kSongSeconds = 30;

// A window with the client's own routines; its media controls on `bus`
// when given one.
struct ClientWindow {
  ClientWindow(const testing::ServedLibrary& library, const testing::PrivateBus* bus)
      : parts(client_parts([bus] { return bus ? bus->connect() : QDBusConnection(QString()); })) {
    WindowHandlers handlers;
    parts.bind_handlers(window, handlers);
    controls = std::make_unique<WindowSearchControls>(window);
    commands = std::make_unique<search::SearchCommands>(
        *controls, search::SearchSettings{Text(library.host()), 5});
    handlers.handle_search_click = [this] { commands->handle_search_click(); };
    window.set_handlers(handlers);
    window.show();
    if (bus != nullptr) parts.after_first_paint();
    commands->handle_search_click();
    ready = wait_in_event_loop([] { return search::running_search_workers() == 0; }, kLimitMs) &&
            window.Listbox->row_count() == 1;
  }
  void play() {
    window.Listbox->set_current_selection(0);
    window.handlers().handle_list_double_click();
  }
  void stop() {
    window.Time->set_period(0);
    player_state().player->stop(player_state().stream_handle);
    player_state().player->stream_free(player_state().stream_handle);
    player_state().stream_handle = 0;
  }

  ClientParts parts;
  MainWindow window;
  std::unique_ptr<WindowSearchControls> controls;
  std::unique_ptr<search::SearchCommands> commands;
  bool ready = false;
};

struct Bench {
  testing::ServedLibrary library{[](const std::string& root) {
    std::filesystem::create_directories(root + "/a");
    const std::string title = std::string(testing::kDefaultKeyword) + " 01";
    testing::write_tone_mp3(root + "/a/01.mp3", title, "歌手甲", kSongSeconds);
    catalog::testing::write_file(root + "/a/cover.png", testing::solid_png(0xD02030, 300, 300));
  }};
  testing::PrivateBus bus;
  QDBusConnection caller{QString()};
  std::unique_ptr<ClientWindow> with;     // media controls on the bus
  std::unique_ptr<ClientWindow> without;  // none
  bool ready = false;

  Bench() {
    ClientParts engine_parts = client_parts();
    engine_parts.create_player();
    engine_parts.install_engine_library();
    if (player_state().player->init(0) != 1 || bus.address().isEmpty()) return;
    caller = bus.connect();
    with = std::make_unique<ClientWindow>(library, &bus);
    without = std::make_unique<ClientWindow>(library, nullptr);
    ready = with->ready && without->ready && caller.isConnected();
  }

  static Bench& get() {
    bench_application();
    static Bench* b = new Bench;  // lives to the end of the program
    return *b;
  }
};

bool paused() {
  return player_state().player->is_active(player_state().stream_handle) == player::kActivityPaused;
}
bool playing() { return player_state().player->is_active(player_state().stream_handle) == 1; }

// Runs events, sleeping in the dispatcher between them, until `done`.
bool run_events_until(const std::function<bool()>& done) {
  const auto until = Clock::now() + std::chrono::milliseconds(kLimitMs);
  while (!done()) {
    if (Clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void BM_PlayPauseOverBus(benchmark::State& state) {
  Bench& b = Bench::get();
  if (!b.ready) {
    state.SkipWithError("the engine, the bus or the list is not ready");
    return;
  }
  const int calls = env_count("SONVELA_BENCH_CALLS", 50);
  std::vector<double> bus, button;
  b.with->play();
  if (!run_events_until(playing)) {
    state.SkipWithError("the row did not play");
    return;
  }
  QDBusMessage play_pause = QDBusMessage::createMethodCall(kMprisServiceName, kMprisObjectPath,
                                                           kMprisPlayerInterface, "PlayPause");
  for (auto _ : state) {
    for (int i = 0; i < calls; ++i) {
      auto start = Clock::now();
      QDBusPendingCall pending = b.caller.asyncCall(play_pause);
      if (!run_events_until(paused)) {
        state.SkipWithError("PlayPause did not pause");
        return;
      }
      bus.push_back(ms_between(start, Clock::now()));
      // Answered already, as the pause ran; then the button resumes.
      pending.waitForFinished();
      b.with->window.handlers().handle_play_label_click();
      run_events_until(playing);

      start = Clock::now();
      b.with->window.handlers().handle_play_label_click();
      if (!paused()) {
        state.SkipWithError("the play button did not pause");
        return;
      }
      button.push_back(ms_between(start, Clock::now()));
      b.with->window.handlers().handle_play_label_click();
      run_events_until(playing);
    }
    state.SetIterationTime(median(bus) / 1000);
  }
  b.with->stop();
  state.counters["bus_ms"] = median(bus);
  state.counters["button_ms"] = median(button);
}
BENCHMARK(BM_PlayPauseOverBus)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void tick_bench(benchmark::State& state, ClientWindow& client) {
  client.play();
  if (!run_events_until(playing)) {
    state.SkipWithError("the row did not play");
    return;
  }
  client.window.Time->set_period(0);  // only the benchmark ticks
  const auto tick = client.window.handlers().now_playing_tick;
  for (auto _ : state) tick();
  client.stop();
}

void BM_TickWithMediaControls(benchmark::State& state) {
  Bench& b = Bench::get();
  if (!b.ready) {
    state.SkipWithError("the engine, the bus or the list is not ready");
    return;
  }
  tick_bench(state, *b.with);
}
BENCHMARK(BM_TickWithMediaControls)->Unit(benchmark::kMicrosecond);

void BM_TickWithoutMediaControls(benchmark::State& state) {
  Bench& b = Bench::get();
  if (!b.ready) {
    state.SkipWithError("the engine, the bus or the list is not ready");
    return;
  }
  tick_bench(state, *b.without);
}
BENCHMARK(BM_TickWithoutMediaControls)->Unit(benchmark::kMicrosecond);

double play_seconds() {
  const char* value = std::getenv("SONVELA_BENCH_PLAY_SECONDS");
  const double seconds = value ? std::atof(value) : 0.0;
  return seconds > 0 && seconds < kSongSeconds - 2 ? seconds : 1.0;
}

// CPU share of one core while `client` plays for `seconds` with the event
// loop running; negative when it did not play.
double playing_cpu(ClientWindow& client, double seconds) {
  client.play();
  const double cpu = process_cpu_seconds();
  const auto start = Clock::now();
  QEventLoop loop;  // nothing of the benchmark's own wakes it meanwhile
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
  const double share = (process_cpu_seconds() - cpu) / (ms_between(start, Clock::now()) / 1000);
  const bool played = player_state().player->get_position(player_state().stream_handle) > 0;
  client.stop();
  return played ? share : -1;
}

void BM_PlayingCpuWithMediaControls(benchmark::State& state) {
  Bench& b = Bench::get();
  if (!b.ready) {
    state.SkipWithError("the engine, the bus or the list is not ready");
    return;
  }
  const double seconds = play_seconds();
  constexpr int kRounds = 3;
  std::vector<double> with, without;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      without.push_back(playing_cpu(*b.without, seconds));
      with.push_back(playing_cpu(*b.with, seconds));
      if (with.back() < 0 || without.back() < 0) {
        state.SkipWithError("the row did not play");
        return;
      }
    }
    state.SetIterationTime(seconds * 2 * kRounds);
  }
  state.counters["with_cpu_percent"] = median(with) * 100;
  state.counters["without_cpu_percent"] = median(without) * 100;
  state.counters["extra_cpu_percent"] = (median(with) - median(without)) * 100;
}
BENCHMARK(BM_PlayingCpuWithMediaControls)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sonvela::app::bench
