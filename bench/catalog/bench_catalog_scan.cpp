// Scanning a folder of 2,000 tagged MP3 files (with sidecar lyrics and
// folder covers), and the heap each indexed song takes. The files are made
// once and kept in the build folder; the scans run on a warm file cache.

#include "catalog/library_scan.h"
#include "fixture_files.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <fstream>

namespace sonvela::catalog::bench {
namespace {

constexpr int kFolders = 20;
constexpr int kSongsPerFolder = 100;
constexpr const char* kReadyMark = ".complete-v1";

// Small blocks plus the large ones malloc maps on their own.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

const std::string& scan_folder() {
  static const std::string folder = [] {
    const std::string root = std::string(SONVELA_BENCH_WORK_DIR) + "/scan-2000";
    if (std::filesystem::exists(root + "/" + kReadyMark)) return root;
    std::filesystem::remove_all(root);
    const std::string picture = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(4000, 'p');
    for (int f = 0; f < kFolders; ++f) {
      const std::string folder_path = root + "/album " + std::to_string(f);
      std::filesystem::create_directories(folder_path);
      if (f % 2 == 0) testing::write_file(folder_path + "/cover.jpg", picture);
      for (int s = 0; s < kSongsPerFolder; ++s) {
        const std::string name = folder_path + "/track " + std::to_string(s);
        testing::SongTags tags =
            testing::titled("抖音热歌 Song " + std::to_string(f * kSongsPerFolder + s),
                            "Singer " + std::to_string(f));
        if (s % 10 == 0) tags.picture = picture;
        testing::write_mp3(name + ".mp3", tags, 0.2);
        if (s % 3 == 0)
          testing::write_file(name + ".lrc", "[00:01.00]line one\n[00:02.00]line two\n");
      }
    }
    testing::write_file(root + "/" + kReadyMark, "");
    return root;
  }();
  return folder;
}

void BM_scan_library(benchmark::State& state) {
  const std::string& folder = scan_folder();
  std::size_t songs = 0;
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    ScanResult result = scan_library(folder);
    const std::size_t after = heap_in_use();
    songs = result.library.size();
    if (songs != kFolders * kSongsPerFolder) {
      state.SkipWithError("not every song was indexed");
      break;
    }
    state.counters["index_bytes_per_song"] =
        static_cast<double>(after - before) / static_cast<double>(songs);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * songs));
  state.SetLabel("items_per_second = files scanned per second");
}
BENCHMARK(BM_scan_library)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace sonvela::catalog::bench
