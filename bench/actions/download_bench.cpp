// A 100 MB download from a loopback server in a process of its own:
// - FileDownload against `curl -o` on the same URL, side by side in each
//   round (wall time and CPU time, and their ratios);
// - the download dialog running it, with the user-interface thread's
//   longest gap between two turns of its event loop.
// The file goes to $SONVELA_BENCH_DIR, else the temporary directory.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "actions/download_folder.h"
#include "actions/file_download.h"
#include "app/download_dialog.h"
#include "engine/child_process.h"
#include "scripted_http_server.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kSongBytes = 100u << 20;

fs::path bench_dir() {
  const char* chosen = std::getenv("SONVELA_BENCH_DIR");
  const fs::path dir = fs::path(chosen ? chosen : fs::temp_directory_path().string()) /
                       ("sonvela-download-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// The server, forked before this process starts any thread of its own.
struct ServerProcess {
  pid_t pid = -1;
  std::string url;
  ServerProcess() {
    int address[2];
    if (::pipe(address) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(address[0]);
      const std::string body(kSongBytes, 's');
      sonvela::testing::ScriptedHttpServer server([&body](const std::string&) {
        sonvela::testing::ScriptedReply r;
        r.shared_body = &body;
        return r;
      });
      const std::string line = server.url("/song.mp3") + "\n";
      if (::write(address[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        ::_exit(1);
      for (;;) ::pause();
    }
    ::close(address[1]);
    char c;
    while (pid > 0 && ::read(address[0], &c, 1) == 1 && c != '\n') url += c;
    ::close(address[0]);
  }
  ~ServerProcess() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

ServerProcess& server() {
  static ServerProcess s;
  return s;
}

struct Run {
  double wall = 0;
  double cpu = 0;
  bool ok = false;
};

Run file_download(const std::string& url, const fs::path& target) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  bool ok = false;
  const double cpu_before = sonvela::bench::process_cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  {
    sonvela::actions::FileDownload d(
        {url, target, false}, nullptr, [&](const sonvela::actions::DownloadResult& r) {
          std::lock_guard lock(m);
          ok = r.outcome == sonvela::actions::DownloadOutcome::Finished;
          done = true;
          cv.notify_all();
        });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
  }
  Run r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.cpu = sonvela::bench::process_cpu_seconds() - cpu_before;
  r.ok = ok;
  return r;
}

void BM_DownloadBesideCurl(benchmark::State& state) {
  const std::string url = server().url;
  if (url.empty()) return state.SkipWithError("the server did not start");
  const fs::path dir = bench_dir();
  Run ours_total;
  Run curl_total;
  int round = 0;
  for (auto _ : state) {
    // Alternate who goes first, so neither always meets a cold cache.
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn + round) % 2 == 0) {
        sonvela::bench::ChildProcess curl({"curl", "-s", "-o", (dir / "curl.mp3").string(), url});
        const auto r = curl.wait();
        if (!r.ok) return state.SkipWithError("curl failed");
        curl_total.wall += r.wall_seconds;
        curl_total.cpu += r.cpu_seconds;
      } else {
        const Run r = file_download(url, dir / "ours.mp3");
        if (!r.ok) return state.SkipWithError("the download failed");
        ours_total.wall += r.wall;
        ours_total.cpu += r.cpu;
      }
    }
    fs::remove(dir / "curl.mp3");
    fs::remove(dir / "ours.mp3");
    ++round;
  }
  state.counters["ours_wall_s"] = ours_total.wall / round;
  state.counters["curl_wall_s"] = curl_total.wall / round;
  state.counters["wall_ratio"] = ours_total.wall / curl_total.wall;
  state.counters["ours_cpu_s"] = ours_total.cpu / round;
  state.counters["curl_cpu_s"] = curl_total.cpu / round;
  state.counters["cpu_ratio"] = ours_total.cpu / curl_total.cpu;
  fs::remove_all(dir);
}
BENCHMARK(BM_DownloadBesideCurl)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

qint64 thread_cpu_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<qint64>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The dialog downloads while a 1 ms timer on the user-interface thread
// records the longest time between two of its turns.
void BM_DialogUserInterfaceGap(benchmark::State& state) {
  const std::string url = server().url;
  if (url.empty()) return state.SkipWithError("the server did not start");
  static int argc = 1;
  static char name[] = "download_bench";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication app(argc, argv);
  const fs::path dir = bench_dir();
  double longest_ms = 0;
  double busiest_ms = 0;
  for (auto _ : state) {
    auto folders = std::make_shared<sonvela::actions::DownloadFolders>(dir, dir);
    auto* dialog = new sonvela::app::DownloadDialog(QString::fromStdString(url), folders);
    dialog->show();
    // The first paint (fonts, the offscreen surface) is not the download's.
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
    QEventLoop loop;
    bool ok = false;
    QObject::connect(dialog, &sonvela::app::DownloadDialog::finished_download, &loop,
                     [&](bool done) {
                       ok = done;
                       loop.quit();
                     });
    // Between two turns: the wall time, and the CPU time the thread itself
    // spent. On a loaded machine the first also counts waiting for a core
    // and late timer wake-ups (the thread sleeps in poll, ready for input);
    // the second is what the dialog's own work took.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 last_cpu = thread_cpu_ns();
    qint64 gap = 0;
    qint64 busy = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      const qint64 cpu = thread_cpu_ns();
      gap = std::max(gap, now - last);
      busy = std::max(busy, cpu - last_cpu);
      last = now;
      last_cpu = cpu;
    });
    clock.start();
    tick.start(1);
    dialog->start_download();
    loop.exec();
    tick.stop();
    if (!ok) return state.SkipWithError("the dialog's download failed");
    longest_ms = std::max(longest_ms, static_cast<double>(gap) / 1e6);
    busiest_ms = std::max(busiest_ms, static_cast<double>(busy) / 1e6);
    fs::remove(dialog->target_path().toStdString());
    dialog->close();
    QApplication::processEvents();
  }
  state.counters["ui_longest_gap_ms"] = longest_ms;
  state.counters["ui_longest_busy_ms"] = busiest_ms;
  fs::remove_all(dir);
}
BENCHMARK(BM_DialogUserInterfaceGap)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
