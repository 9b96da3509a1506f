// One changed song applied to an index of as many made-up songs as the large
// folder holds (100,000 by default) in memory: the whole index
// built again (as every change once did) beside the change indexed on top of
// the current library; and a common word's first page on each result.

#include "catalog/library.h"
#include "catalog/song_record.h"
#include "catalog/track_search.h"
#include "large_music_folder.h"
#include "synthetic_library.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace sonvela::catalog::bench {
namespace {

enum Way { whole_again = 0, on_top = 1 };

const Library& synthetic() {
  static const SyntheticLibrary library(large_folder_songs());
  return library.library();
}

Library::NewTrack changed_song(const Library& library, std::uint32_t index) {
  Library::NewTrack song{library.tracks()[index], library.folders()[library.tracks()[index].folder],
                         ""};
  song.track.title = "Zebracorn " + song.track.title;
  return song;
}

Library apply(const std::shared_ptr<const Library>& current, std::uint32_t index, Way way) {
  const Track& old = current->tracks()[index];
  const auto gone = [&old](const Folder&, const Track& track) { return track.id == old.id; };
  if (way == on_top) return Library::changed(current, gone, {changed_song(*current, index)});
  Library::NewTrack song = changed_song(*current, index);
  Library library;
  for (const Folder& folder : current->folders()) library.add_folder(folder);
  library.reserve(current->size());
  for (std::uint32_t i = 0; i < current->size(); ++i) {
    if (i != index) library.add_track(current->tracks()[i], std::string(current->search_key(i)));
  }
  library.add_track(std::move(song.track));
  library.finish();
  return library;
}

void BM_one_change_applied(benchmark::State& state) {
  const auto way = static_cast<Way>(state.range(0));
  // The synthetic library is not owned here; it outlives every run.
  const std::shared_ptr<const Library> current(&synthetic(), [](const Library*) {});
  std::uint32_t index = 0;
  std::size_t first_page = 0;
  for (auto _ : state) {
    index = (index + 7919) % static_cast<std::uint32_t>(current->size());
    const Library changed = apply(current, index, way);
    first_page = find_tracks_page(changed, "晚风", 0, 10).size();
    benchmark::DoNotOptimize(first_page);
  }
  state.SetLabel(way == on_top ? "on top of the current index" : "whole index again");
}
BENCHMARK(BM_one_change_applied)
    ->Arg(whole_again)
    ->Arg(on_top)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace sonvela::catalog::bench
