// Time from process start to the first painted window, and resident memory
// at that moment: the client against a minimal Qt Widgets program, and
// against the same with one line of the client's text, in the same run.
//
// Two places to show the window: a private X server (Xvfb, started here on
// a local socket), where the window is mapped and exposed as on a desktop,
// and Qt's offscreen platform, which shows nothing and so leaves only the
// program's own work to measure. Each start is one fresh process; the three
// programs start in turn, round after round, so a slow moment of a shared
// machine falls on all of them alike. Report the medians.
// SONVELA_BENCH_STARTS sets the starts per program and platform (default 10;
// the smoke run uses 1).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kDefaultStarts = 10;

int starts() {
  static const int chosen = [] {
    const char* value = std::getenv("SONVELA_BENCH_STARTS");
    const int n = value != nullptr ? std::atoi(value) : 0;
    return n > 0 ? n : kDefaultStarts;
  }();
  return chosen;
}

enum Probe { kClient, kMinimal, kMinimalText, kProbes };
constexpr std::array<const char*, kProbes> kProgram = {SONVELA_CLIENT_PROBE, SONVELA_MINIMAL_PROBE,
                                                       SONVELA_MINIMAL_TEXT_PROBE};

enum Platform { kX11, kOffscreen };

struct Start {
  double seconds = -1;
  long rss_kb = -1;
};

// The environment of a start: ours, with the platform (and display) set.
std::vector<std::string> environment_for(const std::string& platform, const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0)
      env.emplace_back(*e);
  env.push_back("QT_QPA_PLATFORM=" + platform);
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Runs `program` until it prints its resident memory after the first paint.
Start start_once(const char* program, std::vector<std::string> env) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  std::vector<char*> envp = pointers(env);
  char* argv[] = {const_cast<char*>(program), nullptr};
  const auto began = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    execve(program, argv, envp.data());
    _exit(127);
  }
  close(out[1]);
  Start start;
  if (pid > 0) {
    std::string line;
    char buffer[64];
    ssize_t n;
    while (line.find('\n') == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0)
      line.append(buffer, n);
    const auto painted = std::chrono::steady_clock::now();
    if (!line.empty()) {
      start.seconds = std::chrono::duration<double>(painted - began).count();
      start.rss_kb = std::strtol(line.c_str(), nullptr, 10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(out[0]);
  return start;
}

// An X server of our own, on a local socket only, for as long as we run.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fd[2];
    if (pipe(fd) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fd[0]);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, STDERR_FILENO);
      dup2(devnull, STDOUT_FILENO);
      const std::string displayfd = std::to_string(fd[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", displayfd.c_str(), "-nolisten", "tcp", "-screen", "0",
             "1280x1024x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fd[1]);
    if (pid < 0) {
      close(fd[0]);
      return;
    }
    pid_ = pid;
    std::string number;
    char c;
    while (read(fd[0], &c, 1) == 1 && c != '\n') number += c;  // Xvfb writes it once it listens
    close(fd[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~PrivateXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

using Series = std::array<std::vector<Start>, kProbes>;

Series run_rounds(const std::vector<std::string>& env) {
  Series series;
  for (int round = 0; round < starts(); ++round)
    for (int p = 0; p < kProbes; ++p) series[p].push_back(start_once(kProgram[p], env));
  return series;
}

// The starts of one platform, made once, on first use.
const Series* series_on(Platform platform) {
  static std::map<Platform, Series> made;
  if (const auto found = made.find(platform); found != made.end()) return &found->second;
  if (platform == kOffscreen)
    return &(made[platform] = run_rounds(environment_for("offscreen", {})));
  static PrivateXServer server;
  if (server.display().empty()) return nullptr;
  return &(made[platform] = run_rounds(environment_for("xcb", server.display())));
}

void start_to_first_paint(benchmark::State& state, Platform platform, Probe probe) {
  static std::map<std::pair<Platform, Probe>, int> next;  // one stored start per repetition
  const Series* series = series_on(platform);
  if (series == nullptr) {
    state.SkipWithError("no X server: Xvfb did not start");
    return;
  }
  const Start& start = (*series)[probe][next[{platform, probe}]++ % starts()];
  for (auto _ : state) {
    if (start.seconds < 0) {
      state.SkipWithError("the program showed no window");
      return;
    }
    state.SetIterationTime(start.seconds);
  }
  state.counters["rss_kb"] = static_cast<double>(start.rss_kb);
}

// Registered at start-up, since the number of repetitions is read from the
// environment.
void register_start(const char* name, Platform platform, Probe probe) {
  benchmark::RegisterBenchmark(name, start_to_first_paint, platform, probe)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(starts())
      ->Unit(benchmark::kMillisecond);
}

[[maybe_unused]] const bool registered = [] {
  register_start("start_to_first_paint/x11_client", kX11, kClient);
  register_start("start_to_first_paint/x11_minimal_qt_window", kX11, kMinimal);
  register_start("start_to_first_paint/x11_minimal_window_one_cjk_line", kX11, kMinimalText);
  register_start("start_to_first_paint/offscreen_client", kOffscreen, kClient);
  register_start("start_to_first_paint/offscreen_minimal_qt_window", kOffscreen, kMinimal);
  register_start("start_to_first_paint/offscreen_minimal_window_one_cjk_line", kOffscreen,
                 kMinimalText);
  return true;
}();

}  // namespace
