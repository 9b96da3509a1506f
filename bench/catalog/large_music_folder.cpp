/*
 * Builds, once per process and once per song count, a music folder of many songs for the restart
 * benchmarks, kept between runs by a marker file. Songs are grouped kSongsPerFolder to a folder,
 * and each song in a folder is a hard link to one hidden source MP3, so disk use stays near one
 * real file per folder. resident_bytes reports this process's own resident memory.
 */
#include "large_music_folder.h"

#include "fixture_files.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace sonvela::catalog::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSingers[] = {"周杰伦",  "林小雨",   "Aurora Lane",
                                    "Beyoncé", "晨曦乐队", "Miles Ahead"};
constexpr const char* kWords[] = {"晚风", "晴天",         "Summer", "Night",
                                  "雨后", "Paper Planes", "旧时光", "Blue"};

}  // namespace

std::size_t large_folder_songs() {
  const char* text = std::getenv("SONVELA_BENCH_RESTART_SONGS");
  // strtoull gives 0 for text that is not a number.
  return text != nullptr ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : 100'000;
}

const std::string& large_music_folder() {
  static const std::string folder = [] {
    const std::size_t songs = large_folder_songs();
    const std::string root =
        std::string(SONVELA_BENCH_WORK_DIR) + "/restart-" + std::to_string(songs);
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
      // Singers cycle every 6 songs and words every 8. For i = 9 this gives "Beyoncé - 晴天 晴天
      // 9.mp3"; the number keeps every name distinct.
      const std::string name = std::string(kSingers[i % 6]) + " - " + kWords[i % 8] + " " +
                               kWords[(i / 8) % 8] + " " + std::to_string(i) + ".mp3";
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
  // The second field of statm is resident pages, multiplied by the page size.
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace sonvela::catalog::bench
