// Search in a 100,000-song index (SONVELA_BENCH_SONGS for another size): in
// process, and over HTTP on loopback as the client asks (one keep-alive
// connection per client, libcurl). A repeated search is served from the
// library's search cache; bench_catalog_scale measures fresh searches.

#include "catalog/search_answer.h"
#include "catalog/track_search.h"
#include "running_catalog.h"
#include "synthetic_library.h"
#include "timed_requests.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace sonvela::catalog::bench {
namespace {

std::size_t song_count() {
  const char* text = std::getenv("SONVELA_BENCH_SONGS");
  return text != nullptr ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : 100'000;
}

const SyntheticLibrary& big_library() {
  static const SyntheticLibrary library(song_count());
  return library;
}

const char* const kForms[] = {
    "input=%E6%8A%96%E9%9F%B3%E7%83%AD%E6%AD%8C&filter=name&type=qq&page=1",  // 抖音热歌: 25,000
                                                                              // hits
    "input=summer+night&filter=name&type=qq&page=2",                          // two words
    "input=%E6%99%9A%E9%A3%8E%E6%98%9F%E6%B2%B3&filter=name&type=qq&page=1",  // 晚风星河: exact
                                                                              // titles
    "input=nothing+like+this&filter=name&type=qq&page=1",                     // no hit
};
const char* const kFormNames[] = {"default_keyword", "two_words", "exact_title", "no_match"};

void BM_build_index(benchmark::State& state) {
  for (auto _ : state) {
    SyntheticLibrary library(song_count());
    state.counters["index_bytes_per_song"] =
        static_cast<double>(library.index_bytes()) / static_cast<double>(library.library().size());
    benchmark::DoNotOptimize(library.library().size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * song_count()));
}
BENCHMARK(BM_build_index)->Unit(benchmark::kMillisecond)->Iterations(1);

// Matching and ranking alone, without building the page.
void BM_find_tracks(benchmark::State& state) {
  const Library& library = big_library().library();
  const char* const inputs[] = {"抖音热歌", "summer night", "晚风星河", "nothing like this"};
  state.SetLabel(kFormNames[state.range(0)]);
  for (auto _ : state)
    benchmark::DoNotOptimize(find_tracks_by_name(library, inputs[state.range(0)]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_find_tracks)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The whole answer: form, matching, ten results with their lyrics read from disk, JSON.
void BM_answer_in_process(benchmark::State& state) {
  const Library& library = big_library().library();
  const char* form = kForms[state.range(0)];
  state.SetLabel(kFormNames[state.range(0)]);
  const LibraryFiles files(testing::folders_of(library));
  for (auto _ : state) {
    benchmark::DoNotOptimize(answer_search(library, files, form, "http://127.0.0.1:8531"));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_answer_in_process)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

testing::RunningCatalog& loopback_catalog() {
  static testing::RunningCatalog catalog(big_library().library());
  return catalog;
}

// Requests per second with state.threads() clients at once, and each
// client's median and 99th-percentile time per request.
void BM_search_over_loopback(benchmark::State& state) {
  time_requests(state,
                "http://127.0.0.1:" + std::to_string(loopback_catalog().port()) + "/music/so/",
                kForms[0], "\"pic\"");
}
BENCHMARK(BM_search_over_loopback)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sonvela::catalog::bench
