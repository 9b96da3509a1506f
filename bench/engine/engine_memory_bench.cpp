// Resident memory of the engine with one network stream playing, above the
// process as it was before the engine opened its output. A program of its
// own, so that no other benchmark's allocations blur the baseline, and the
// server in a process of its own, so that its copy of the song and its
// threads are not counted as the engine's.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bass_engine.h"
#include "bench/bench_smoke.h"
#include "support/loopback_server.h"
#include "support/media_fixtures.h"

namespace {

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

// A song of two minutes at 128 kbit/s, served by a child process until it
// is killed; the song's address, or empty when the child could not start.
std::string serve_song_elsewhere(pid_t& child) {
  const std::string song = sonvela::testing::sine_fixture("mp3", 120.0, "128k").path;
  int address[2];
  if (::pipe(address) != 0) return {};
  child = ::fork();
  if (child == 0) {
    ::close(address[0]);
    sonvela::testing::LoopbackServer server;
    server.serve("/song.mp3", sonvela::testing::read_file(song));
    const std::string url = server.url("/song.mp3") + "\n";
    if (::write(address[1], url.data(), url.size()) != static_cast<ssize_t>(url.size())) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(address[1]);
  std::string url;
  char c;
  while (child > 0 && ::read(address[0], &c, 1) == 1 && c != '\n') url += c;
  ::close(address[0]);
  return url;
}

// Of the resident memory, what is the process's own (heap, stacks, written
// library data) rather than pages of library files.
double anonymous_mb() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string key;
  double kb = 0;
  while (rollup >> key) {
    if (key == "Anonymous:") {
      rollup >> kb;
      break;
    }
  }
  return kb / 1024.0;
}

void BM_NetworkStreamResidentMemory(benchmark::State& state) {
  pid_t server = -1;
  const std::string url = serve_song_elsewhere(server);
  if (url.empty()) {
    state.SkipWithError("the server did not start");
    return;
  }
  for (auto _ : state) {
    const double baseline = resident_mb();
    const double baseline_anonymous = anonymous_mb();
    BASS_Init(BASS_DEVICE_NOSOUND, 44100, 0, nullptr, nullptr);
    const HSTREAM h = BASS_StreamCreateURL(url.c_str(), 0, 0, nullptr, nullptr);
    if (h == 0 || !BASS_ChannelPlay(h, 1)) {
      state.SkipWithError("stream did not open");
      break;
    }
    // Read-ahead filled, playing.
    std::this_thread::sleep_for(sonvela::bench::unless_smoke(std::chrono::milliseconds(1500),
                                                             std::chrono::milliseconds(200)));
    const double playing = resident_mb();
    const double playing_anonymous = anonymous_mb();
    BASS_StreamFree(h);
    BASS_Free();
    state.counters["baseline_mb"] = baseline;
    state.counters["above_baseline_mb"] = playing - baseline;
    // The rest is FFmpeg's libraries, loaded with the first stream.
    state.counters["anonymous_above_baseline_mb"] = playing_anonymous - baseline_anonymous;
  }
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
}
BENCHMARK(BM_NetworkStreamResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The peak resident size since the last reset_peak(), in MB.
double peak_mb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  double kb = 0;
  while (status >> key) {
    if (key == "VmHWM:") {
      status >> kb;
      break;
    }
  }
  return kb / 1024.0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A file's header claiming 7 channels at 637,542,208 Hz: the peak while
// opening and playing it for two seconds, above the engine with FFmpeg
// already loaded (a short sine opened and freed first), so that only what
// the stream itself costs is counted. Beside it, the highest accepted rate
// with the same channels, which does play.
void BM_HostileHeaderPeakMemory(benchmark::State& state) {
  const std::string hostile =
      std::string(SONVELA_ENGINE_CORPUS) + "/fuzz_engine_decode/huge-sample-rate.wav";
  const std::string warm_up = sonvela::testing::sine_fixture("wav", 0.5).path;
  const std::string odd = sonvela::testing::scratch_directory() + "/768k-7ch.wav";
  const std::vector<std::string> make_odd = {
      "ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=768000",
      "-ac",    "7",        "-t", "3",  odd};
  if (sonvela::testing::run_quietly(make_odd) != 0) {
    state.SkipWithError("ffmpeg could not make the 768 kHz file");
    return;
  }
  for (auto _ : state) {
    BASS_Init(BASS_DEVICE_NOSOUND, 44100, 0, nullptr, nullptr);
    BASS_StreamFree(BASS_StreamCreateFile(0, warm_up.c_str(), 0, 0, 0));
    for (const auto& [name, path] : {std::pair{"hostile", hostile}, std::pair{"768k_7ch", odd}}) {
      const double baseline = resident_mb();
      reset_peak();
      const HSTREAM h = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
      BASS_ChannelPlay(h, 1);
      std::this_thread::sleep_for(sonvela::bench::unless_smoke(std::chrono::milliseconds(2000),
                                                               std::chrono::milliseconds(200)));
      state.counters[std::string(name) + "_handle"] = h;
      state.counters[std::string(name) + "_peak_above_baseline_mb"] = peak_mb() - baseline;
      BASS_StreamFree(h);
    }
    BASS_Free();
  }
}
BENCHMARK(BM_HostileHeaderPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
