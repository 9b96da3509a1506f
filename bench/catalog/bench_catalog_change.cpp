// A song copied into a watched folder of a large library (see
// large_music_folder.h) until a search finds it, and the same song removed
// until a search no longer does: the indexer as the service runs it, with its
// stored index, its watcher and its usual quiet moment before applying changes.

#include "catalog/library_indexer.h"
#include "catalog/library_scan.h"
#include "catalog/live_library.h"
#include "catalog/track_search.h"
#include "catalog/track_store.h"
#include "fixture_files.h"
#include "large_music_folder.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace sonvela::catalog::bench {
namespace {

constexpr auto kPollEvery = std::chrono::milliseconds(1);

std::string store_path() { return std::string(SONVELA_BENCH_WORK_DIR) + "/change-index.sqlite"; }

// Seconds from now until the search for `word` finds something (or nothing, when `gone`).
double seconds_until(const LiveLibrary& live, const std::string& word, bool gone) {
  const auto started = std::chrono::steady_clock::now();
  while (find_tracks_page(*live.library(), word, 0, 10).empty() != gone)
    std::this_thread::sleep_for(kPollEvery);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void BM_copied_song_until_found(benchmark::State& state) {
  const std::string folder = library_root(large_music_folder());
  std::string notice;
  LiveLibrary live;
  LibraryIndexer indexer({folder}, TrackStore::open(store_path(), notice), live);
  indexer.load_stored();
  indexer.start();
  indexer.wait_for_first_scan();
  const std::size_t songs = live.library()->size();
  double removed_seconds = 0;
  int round = 0;
  for (auto _ : state) {
    const std::string word = "zebracorn" + std::to_string(++round);
    const std::string path = folder + "/folder 0/Copied - " + word + ".mp3";
    testing::write_mp3(path, testing::titled(word, "Copied"), 0.2);
    state.SetIterationTime(seconds_until(live, word, /*gone=*/false));
    ::unlink(path.c_str());
    removed_seconds += seconds_until(live, word, /*gone=*/true);
  }
  state.counters["songs"] = static_cast<double>(songs);
  state.counters["removed_until_gone_s"] =
      removed_seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_copied_song_until_found)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);

}  // namespace
}  // namespace sonvela::catalog::bench
