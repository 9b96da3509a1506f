// Throughput of the text core over 1 MB of mixed GBK and ASCII, beside a
// plain memcpy of the same buffer as the physical reference.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "text/replace_pairs.h"
#include "text/url_encode.h"

using namespace sonvela;

namespace {

// Realistic search-response-like text: ASCII JSON punctuation, words, GBK
// characters and an occasional "null," for replace_pairs to find.
const Text& mixed_text() {
  static const Text text = [] {
    std::mt19937 rng(42);
    std::string s;
    s.reserve(1 << 20);
    const char* ascii[] = {"\"title\":\"", "hello ",          "world", "null,",
                           "\\u6296",      "http:\\/\\/x\\/", ", "};
    while (s.size() < (1u << 20)) {
      if (rng() % 3 == 0) {
        s += ascii[rng() % 7];
      } else {
        // A valid GBK pair from the common hanzi block B0A1..F7FE.
        s += static_cast<char>(0xB0 + rng() % 0x48);
        s += static_cast<char>(0xA1 + rng() % 0x5E);
      }
    }
    return Text(std::move(s));
  }();
  return text;
}

void BM_Memcpy(benchmark::State& state) {
  const Text& in = mixed_text();
  std::string out(in.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_Memcpy);

void BM_UrlEncodeUtf8(benchmark::State& state) {
  const Text& in = mixed_text();
  for (auto _ : state) benchmark::DoNotOptimize(text::url_encode(in, true, true));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_UrlEncodeUtf8)->Unit(benchmark::kMillisecond);

void BM_ReplacePairsNoLyrics(benchmark::State& state) {
  const Text& in = mixed_text();
  const Text field = "\"No lyrics that match the song.\",";
  for (auto _ : state) benchmark::DoNotOptimize(text::replace_pairs(in, "null,", field));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_ReplacePairsNoLyrics)->Unit(benchmark::kMillisecond);

}  // namespace
