// The client as `sonvela` starts it, with one catalog row in its list: a
// second after the window shows, the row is double-clicked, and the probe
// prints the milliseconds from the double-click to the first audio handed to
// the output (the engine's position leaving 0), then ends the process.
// Arguments: media URL, cover URL, and "warm" (the engine readied after the
// first paint, as the client does) or "cold" (not).

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/client_parts.h"
#include "app/result_list.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kReadingMs = 1000;  // the person finds the row
constexpr int kLimitMs = 20000;

[[noreturn]] void report(double ms) {
  std::printf("%.3f\n", ms);
  std::fflush(stdout);
  std::_Exit(ms < 0 ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sonvela;
  using namespace sonvela::app;
  if (argc < 4) return 2;
  static const std::string media = argv[1];
  static const std::string cover = argv[2];
  ClientParts parts = client_parts();
  if (std::string(argv[3]) != "warm") parts.prepare_player = nullptr;
  const auto bind = parts.bind_handlers;
  parts.bind_handlers = [bind](MainWindow& window, WindowHandlers& handlers) {
    bind(window, handlers);
    ResultList* list = window.Listbox;
    const int row = list->append_row();
    list->set_cell_text(row, 1, Text("first"));
    list->set_cell_text(row, 2, Text("singer"));
    list->set_cell_text(row, 4, Text(media));
    list->set_cell_text(row, 5, Text(cover));
    QTimer::singleShot(kReadingMs, &window, [&window] {
      window.Listbox->set_current_selection(0);
      const Clock::time_point start = Clock::now();
      emit window.Listbox->double_clicked();
      auto* poll = new QTimer(&window);
      poll->setTimerType(Qt::PreciseTimer);
      QObject::connect(poll, &QTimer::timeout, [start] {
        player::PlayerState& state = player_state();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (state.stream_handle != 0 && state.player->get_position(state.stream_handle) > 0)
          report(ms);
        if (ms > kLimitMs) report(-1);
      });
      poll->start(1);
    });
  };
  int client_argc = 1;
  return run_client(client_argc, argv, parts);
}
