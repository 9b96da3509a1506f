// Subsonic search3 on a 100,000-song index (SONVELA_BENCH_SONGS for another
// size) over loopback, beside the client's own search form on the same
// service in the same run: each client's median and 99th-percentile time
// per request on one keep-alive connection (libcurl). Also the grouping of
// the songs into artists and albums, which the first Subsonic request after
// a library change pays for.

#include "catalog/subsonic/music_groups.h"
#include "catalog/subsonic/subsonic_auth.h"
#include "catalog/subsonic/subsonic_token.h"
#include "running_catalog.h"
#include "synthetic_library.h"
#include "timed_requests.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace sonvela::catalog::bench {
namespace {

constexpr std::size_t kAlbums = 8'000;
constexpr std::size_t kAlbumArtists = 1'500;
constexpr const char* kUser = "bench";
constexpr const char* kPassword = "bench-password";

std::size_t song_count() {
  const char* text = std::getenv("SONVELA_BENCH_SONGS");
  return text != nullptr ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : 100'000;
}

// The synthetic songs with albums, album artists, track numbers and lengths.
struct GroupedLibrary {
  SyntheticLibrary songs{song_count()};
  std::shared_ptr<Library> library = std::make_shared<Library>();

  GroupedLibrary() {
    for (const Folder& folder : songs.library().folders()) library->add_folder(folder);
    std::size_t i = 0;
    for (Track track : songs.library().tracks()) {
      track.album = "Album " + std::to_string(i % kAlbums);
      track.details.album_artist = "Artist " + std::to_string(i % kAlbums % kAlbumArtists);
      track.details.track_number = static_cast<std::uint16_t>(i / kAlbums + 1);
      track.details.duration_seconds = 180 + i % 120;
      library->add_track(std::move(track));
      ++i;
    }
    library->finish();
  }
};

const GroupedLibrary& grouped() {
  static const GroupedLibrary library;
  return library;
}

testing::RunningCatalog& loopback_catalog() {
  static testing::RunningCatalog catalog = [] {
    ServiceSettings settings = testing::RunningCatalog::settings_for(*grouped().library);
    settings.subsonic = {kUser, kPassword};
    return testing::RunningCatalog(*grouped().library, settings);
  }();
  return catalog;
}

void BM_group_library(benchmark::State& state) {
  const Library& library = *grouped().library;  // made before the clock starts
  std::size_t albums = 0;
  for (auto _ : state) albums = subsonic::MusicGroups(library).albums().size();
  state.counters["albums"] = static_cast<double>(albums);
}
BENCHMARK(BM_group_library)->Unit(benchmark::kMillisecond)->Iterations(3);

const std::string kSalt = "5a17";

struct Request {
  const char* name;
  std::string target;  // after the port
  const char* post;    // form body, or null for GET
  const char* expect;  // text every answer holds
};

std::vector<Request> requests() {
  const std::string auth = std::string("u=") + kUser +
                           "&t=" + subsonic::subsonic_token(kPassword, kSalt) + "&s=" + kSalt +
                           "&v=1.16.1&c=bench";
  return {
      {"client_form", "/music/so/",
       "input=%E6%8A%96%E9%9F%B3%E7%83%AD%E6%AD%8C&filter=name&type=qq&page=1", "\"pic\""},
      // The bridge's call: ten songs only.
      {"search3_songs",
       "/rest/search3.view?" + auth +
           "&f=json&query=%E6%8A%96%E9%9F%B3%E7%83%AD%E6%AD%8C&artistCount=0&albumCount=0&"
           "songCount=10",
       nullptr, "\"song\""},
      // A player's default: twenty of each kind.
      {"search3_all_kinds", "/rest/search3.view?" + auth + "&f=json&query=summer+night", nullptr,
       "\"status\":\"ok\""},
      {"search3_xml",
       "/rest/search3.view?" + auth + "&query=%E6%8A%96%E9%9F%B3%E7%83%AD%E6%AD%8C&songCount=10",
       nullptr, "<song "},
  };
}

void BM_over_loopback(benchmark::State& state) {
  const Request request = requests()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(request.name);
  time_requests(state,
                "http://127.0.0.1:" + std::to_string(loopback_catalog().port()) + request.target,
                request.post, request.expect);
}
// Interleaved rounds, so that other work on the machine weighs on both alike.
BENCHMARK(BM_over_loopback)->DenseRange(0, 3)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sonvela::catalog::bench
