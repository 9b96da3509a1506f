#include "synthetic_library.h"

#include "catalog/track_id.h"

#include <malloc.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace sonvela::catalog::bench {
namespace {

constexpr std::array<const char*, 16> kChineseWords = {
    "晚风", "星河", "雨后", "海边", "旧时光", "晴天", "远方", "追光",
    "花开", "山谷", "秋叶", "灯火", "列车",   "回声", "夏夜", "月光"};
constexpr std::array<const char*, 16> kEnglishWords = {
    "Summer",  "Breeze", "City",  "Lights", "Paper", "Planes", "Blue",     "Hour",
    "Morning", "Song",   "Night", "Dream",  "Love",  "Rain",   "Northern", "Star"};
constexpr std::array<const char*, 8> kSingers = {
    "晨曦乐队", "林小雨",     "小星", "Aurora Lane", "Demo Voices", "The Paper Kites Tribute",
    "周末乐团", "Miles Ahead"};
constexpr int kLyricsFiles = 100;

// Small blocks plus the large ones malloc maps on their own.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace

SyntheticLibrary::SyntheticLibrary(std::size_t songs) {
  std::string pattern = (std::filesystem::temp_directory_path() / "sonvela-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  folder_ = pattern;
  for (int i = 0; i < kLyricsFiles; ++i) {
    std::ofstream lrc(folder_ + "/" + std::to_string(i) + ".lrc", std::ios::binary);
    for (int line = 0; line < 30; ++line) {
      char tag[16];
      std::snprintf(tag, sizeof tag, "[%02d:%02d.00]", line / 12, line * 5 % 60);
      lrc << tag << kChineseWords[(i + line) % kChineseWords.size()] << " "
          << kEnglishWords[(i * 3 + line) % kEnglishWords.size()] << " la la la\n";
    }
  }

  const std::size_t before = heap_in_use();
  const auto folder = library_.add_folder(Folder{folder_, "", ""});
  std::uint64_t seed = 88172645463325252ull;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (std::size_t i = 0; i < songs; ++i) {
    Track track;
    track.file_name = "song" + std::to_string(i) + ".mp3";
    track.id = track_id_for_path(track.file_name);
    track.folder = folder;
    const auto r = next();
    if (i % 4 == 0) {
      track.title = std::string("抖音热歌 · ") + kChineseWords[r % kChineseWords.size()] + " " +
                    std::to_string(i);
    } else if (i % 4 == 1) {
      track.title = std::string(kChineseWords[r % kChineseWords.size()]) +
                    kChineseWords[(r >> 8) % kChineseWords.size()];
    } else {
      track.title = std::string(kEnglishWords[r % kEnglishWords.size()]) + " " +
                    kEnglishWords[(r >> 8) % kEnglishWords.size()] + " " + std::to_string(i % 1000);
    }
    track.singer = kSingers[(r >> 16) % kSingers.size()];
    track.lyrics = LyricsSource::sidecar;
    track.lyrics_file = std::to_string(i % kLyricsFiles) + ".lrc";
    library_.add_track(std::move(track));
  }
  library_.finish();
  index_bytes_ = heap_in_use() - before;
}

SyntheticLibrary::~SyntheticLibrary() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace sonvela::catalog::bench
