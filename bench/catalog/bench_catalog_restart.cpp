// A large library on disk (see large_music_folder.h): the first full scan into
// a fresh index (files per second), then a restart from that index up to the
// first answered search, and the resident memory the served index takes per
// song.

#include "catalog/library_indexer.h"
#include "catalog/live_library.h"
#include "catalog/track_search.h"
#include "catalog/track_store.h"
#include "large_music_folder.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace sonvela::catalog::bench {
namespace {

std::string store_path() { return std::string(SONVELA_BENCH_WORK_DIR) + "/restart-index.sqlite"; }

void BM_first_full_scan(benchmark::State& state) {
  const std::string& folder = large_music_folder();
  std::size_t songs = 0;
  for (auto _ : state) {
    for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((store_path() + suffix).c_str());
    std::string notice;
    LiveLibrary live;
    LibraryIndexer indexer({folder}, TrackStore::open(store_path(), notice), live);
    indexer.start();
    indexer.wait_for_first_scan();
    songs = live.library()->size();
  }
  state.counters["songs"] = static_cast<double>(songs);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * songs));
  state.SetLabel("items_per_second = files scanned per second");
}
BENCHMARK(BM_first_full_scan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// From opening the stored index to the first answered search; the
// background rescan that follows is not waited for.
void BM_restart_to_first_search(benchmark::State& state) {
  const std::string& folder = large_music_folder();
  for (auto _ : state) {
    const std::size_t before = resident_bytes();
    const auto started = std::chrono::steady_clock::now();
    std::string notice;
    LiveLibrary live;
    LibraryIndexer indexer({folder}, TrackStore::open(store_path(), notice), live);
    const std::size_t songs = indexer.load_stored();
    const auto page = find_tracks_page(*live.library(), "wanfeng", 0, 10);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.counters["first_search_s"] = seconds;
    state.counters["songs"] = static_cast<double>(songs);
    state.counters["resident_bytes_per_song"] =
        static_cast<double>(resident_bytes() - before) / static_cast<double>(songs);
    if (page.empty()) state.SkipWithError("the search found nothing");
  }
}
BENCHMARK(BM_restart_to_first_search)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace sonvela::catalog::bench
