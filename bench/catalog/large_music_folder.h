#pragma once
// A large music folder on disk for the catalog's benchmarks: 100,000 songs by
// default (SONVELA_BENCH_RESTART_SONGS), ten thousand to a folder, each a hard
// link to one small untagged MP3 named "Singer - Title". Made once in the
// build folder and kept.

#include <cstddef>
#include <string>

namespace sonvela::catalog::bench {

// Ten thousand songs in one folder, as some people keep them.
inline constexpr std::size_t kSongsPerFolder = 10'000;

std::size_t large_folder_songs();
const std::string& large_music_folder();
// The resident memory of this process.
std::size_t resident_bytes();

}  // namespace sonvela::catalog::bench
