// A large library on disk, 100,000 songs by default (SONVELA_BENCH_RESTART_SONGS):
// the first full scan into a fresh index (files per second), then a restart
// from that index up to the first answered search, and the resident memory the
// served index takes per song. The songs are hard links to one small untagged
// MP3 named "Singer - Title", made once in the build folder.

#include "catalog/library_indexer.h"
#include "catalog/live_library.h"
#include "catalog/track_search.h"
#include "catalog/track_store.h"
#include "fixture_files.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace sonvela::catalog::bench {
namespace {

namespace fs = std::filesystem;

// Ten thousand songs in one folder, as some people keep them.
constexpr std::size_t kSongsPerFolder = 10'000;
constexpr const char* kSingers[] = {"周杰伦", "林小雨", "Aurora Lane", "Beyoncé", "晨曦乐队", "Miles Ahead"};
constexpr const char* kWords[] = {"晚风", "晴天", "Summer", "Night", "雨后", "Paper Planes", "旧时光", "Blue"};

std::size_t songs_wanted() {
  const char* text = std::getenv("SONVELA_BENCH_RESTART_SONGS");
  return text != nullptr ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : 100'000;
}

const std::string& music_folder() {
  static const std::string folder = [] {
    const std::size_t songs = songs_wanted();
    const std::string root = std::string(SONVELA_BENCH_WORK_DIR) + "/restart-" + std::to_string(songs);
    if (fs::exists(root + "/.complete")) return root;
    fs::remove_all(root);
    fs::create_directories(root);
    // One file to link to per folder: a file takes only so many links.
    std::string source;
    for (std::size_t i = 0; i < songs; ++i) {
      const std::string folder_path = root + "/folder " + std::to_string(i / kSongsPerFolder);
      if (i % kSongsPerFolder == 0) {
        fs::create_directories(folder_path);
        source = folder_path + "/.source.mp3";  // hidden: not a song of the library
        testing::write_mp3(source, testing::SongTags{}, 0.2);
      }
      const std::string name = std::string(kSingers[i % 6]) + " - " + kWords[i % 8] + " " + kWords[(i / 8) % 8] +
                               " " + std::to_string(i) + ".mp3";
      fs::create_hard_link(source, folder_path + "/" + name);
    }
    testing::write_file(root + "/.complete", "");
    return root;
  }();
  return folder;
}

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::string store_path() { return std::string(SONVELA_BENCH_WORK_DIR) + "/restart-index.sqlite"; }

void BM_first_full_scan(benchmark::State& state) {
  const std::string& folder = music_folder();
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
  const std::string& folder = music_folder();
  for (auto _ : state) {
    const std::size_t before = resident_bytes();
    const auto started = std::chrono::steady_clock::now();
    std::string notice;
    LiveLibrary live;
    LibraryIndexer indexer({folder}, TrackStore::open(store_path(), notice), live);
    const std::size_t songs = indexer.load_stored();
    const auto page = find_tracks_page(*live.library(), "wanfeng", 0, 10);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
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
