// The engine against FFmpeg's and mpv's own command-line players, in the
// same run on the same machine and libraries:
//  - time from BASS_StreamCreateURL on a loopback MP3 to the first buffer
//    handed to the output, and ffmpeg's time to decode 0.1 s of that URL;
//  - CPU time to play a 320 kbit/s MP3 on the no-sound device, and the CPU
//    ffmpeg (decoding at real-time pace) and mpv (null output) need for it.
// The playing time is SONVELA_BENCH_PLAY_SECONDS (default 2, so that the
// smoke run stays short); the figure of record uses 60:
//   SONVELA_BENCH_PLAY_SECONDS=60 bench_engine --benchmark_filter=Cpu

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "bass_engine.h"
#include "child_process.h"
#include "support/loopback_server.h"
#include "support/media_fixtures.h"

namespace {

using sonvela::bench::ChildProcess;
using sonvela::bench::ChildResult;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

bool have_program(const char* name) {
  return sonvela::testing::run_quietly({"sh", "-c", std::string("command -v ") + name}) == 0;
}

// One engine on the no-sound device and one loopback server for the run.
struct Setup {
  sonvela::testing::LoopbackServer server;
  std::string url;
  Setup() {
    BASS_Init(BASS_DEVICE_NOSOUND, 44100, 0, nullptr, nullptr);
    const auto& song = sonvela::testing::sine_fixture("mp3", 5.0, "128k");
    server.serve("/song.mp3", sonvela::testing::read_file(song.path));
    url = server.url("/song.mp3");
  }
  ~Setup() { BASS_Free(); }
  static Setup& get() {
    static Setup setup;
    return setup;
  }
};

// The output takes data once per period (1024 frames, 23 ms, like a sound
// card's buffer), so the figure includes waiting for the next period; the
// counters show the engine's own part: until the stream is open, and until
// its first decoded audio is queued for the output.
void BM_EngineFirstBufferFromUrl(benchmark::State& state) {
  Setup& setup = Setup::get();
  double open = 0;
  double queued = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const HSTREAM h = BASS_StreamCreateURL(setup.url.c_str(), 0, 0, nullptr, nullptr);
    if (h == 0 || !BASS_ChannelPlay(h, 1)) {
      state.SkipWithError("stream did not open");
      break;
    }
    open += since(start);
    float frame[2];
    while (BASS_ChannelGetData(h, frame, sizeof frame) != sizeof frame) std::this_thread::yield();
    queued += since(start);
    while (BASS_ChannelGetPosition(h, BASS_POS_BYTE) <= 0)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    state.SetIterationTime(since(start));
    BASS_StreamFree(h);
    // Start the next one at a random point of the output's period.
    std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % 23000));
  }
  state.counters["open_ms"] = benchmark::Counter(open * 1000, benchmark::Counter::kAvgIterations);
  state.counters["queued_ms"] =
      benchmark::Counter(queued * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EngineFirstBufferFromUrl)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FfmpegFirstBufferFromUrl(benchmark::State& state) {
  Setup& setup = Setup::get();
  for (auto _ : state) {
    ChildResult r = ChildProcess({"ffmpeg", "-nostdin", "-loglevel", "quiet", "-i", setup.url, "-t",
                                  "0.1", "-f", "null", "-"})
                        .wait();
    if (!r.ok) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
    state.SetIterationTime(r.wall_seconds);
  }
}
BENCHMARK(BM_FfmpegFirstBufferFromUrl)->UseManualTime()->Unit(benchmark::kMillisecond);

double play_seconds() {
  const char* value = std::getenv("SONVELA_BENCH_PLAY_SECONDS");
  const double seconds = value ? std::atof(value) : 0.0;
  return seconds > 0 ? seconds : 2.0;
}

// Stereo pink noise at 320 kbit/s: every band busy, like music.
std::string noise_mp3(double seconds) {
  const std::string path = sonvela::testing::scratch_directory() + "/noise-320k.mp3";
  const std::string length = std::to_string(seconds);
  sonvela::testing::run_quietly({"ffmpeg",
                                 "-nostdin",
                                 "-y",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "anoisesrc=c=pink:seed=1:a=0.3",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "anoisesrc=c=pink:seed=2:a=0.3",
                                 "-filter_complex",
                                 "amerge=inputs=2",
                                 "-ar",
                                 "44100",
                                 "-t",
                                 length,
                                 "-c:a",
                                 "libmp3lame",
                                 "-b:a",
                                 "320k",
                                 path});
  return path;
}

// The three players run side by side, each for the file's whole length.
void BM_PlayMp3Cpu(benchmark::State& state) {
  Setup::get();
  const double seconds = play_seconds();
  const std::string file = noise_mp3(seconds);
  const bool with_mpv = have_program("mpv");
  for (auto _ : state) {
    ChildProcess ffmpeg({"ffmpeg", "-nostdin", "-loglevel", "quiet", "-re", "-i", file, "-f",
                         "s16le", "-ar", "44100", "-ac", "2", "-y", "/dev/null"});
    std::unique_ptr<ChildProcess> mpv;
    if (with_mpv) {
      mpv = std::make_unique<ChildProcess>(
          std::vector<std::string>{"mpv", "--no-config", "--really-quiet", "--no-video",
                                   "--ao=null", "--ao-null-untimed=no", file});
    }
    const double cpu_before = sonvela::bench::process_cpu_seconds();
    const auto start = Clock::now();
    const HSTREAM h = BASS_StreamCreateFile(0, file.c_str(), 0, 0, 0);
    if (h == 0 || !BASS_ChannelPlay(h, 1)) {
      state.SkipWithError("stream did not open");
      break;
    }
    while (BASS_ChannelIsActive(h) != BASS_ACTIVE_STOPPED)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double engine_cpu = sonvela::bench::process_cpu_seconds() - cpu_before;
    const double played = since(start);
    BASS_StreamFree(h);
    const ChildResult f = ffmpeg.wait();
    state.SetIterationTime(played);
    state.counters["seconds_played"] = played;
    state.counters["engine_cpu_ms"] = engine_cpu * 1000;
    state.counters["ffmpeg_cpu_ms"] = f.cpu_seconds * 1000;
    state.counters["engine_per_ffmpeg"] = f.cpu_seconds > 0 ? engine_cpu / f.cpu_seconds : 0;
    if (mpv) {
      const ChildResult m = mpv->wait();
      state.counters["mpv_cpu_ms"] = m.cpu_seconds * 1000;
      state.counters["engine_per_mpv"] = m.cpu_seconds > 0 ? engine_cpu / m.cpu_seconds : 0;
    }
  }
}
BENCHMARK(BM_PlayMp3Cpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
