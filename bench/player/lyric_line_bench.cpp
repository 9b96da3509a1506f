// One lookup on a 5 KB, 120-line LRC text: the now-playing tick makes two.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "player/lyric_line.h"

using sonvela::Text;

namespace {

Text make_lrc() {
  std::string s = "[ti:\xB6\xB6\xD2\xF4\xC8\xC8\xB8\xE8]\r\n[ar:demo]\r\n";
  for (int i = 0; i < 120; ++i) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "[%02d:%02d.%02d]", i * 2 / 60, i * 2 % 60, i % 100);
    s += tag;
    s += "\xCE\xD2\xB0\xAE\xC4\xE3 line ";  // a few GBK words and ASCII
    s += std::to_string(i);
    s += "\r\n";
  }
  while (s.size() < 5000) s += "[99:59.99]padding words\r\n";
  return Text(std::move(s));
}

void BM_LyricLineAt(benchmark::State& state) {
  const Text lrc = make_lrc();
  const Text clocks[] = {"00:00", "01:58", "03:59", "02:00"};
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(sonvela::player::lyric_line_at(lrc, clocks[i++ & 3]));
  state.counters["lrc_bytes"] = static_cast<double>(lrc.size());
}
BENCHMARK(BM_LyricLineAt)->Unit(benchmark::kMicrosecond);

}  // namespace
