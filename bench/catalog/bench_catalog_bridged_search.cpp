// The client's search through the bridge, end to end, beside the remote
// server's own search3 time in the same run, on loopback:
//   remote_search3  - a signed search3 GET of ten songs straight to the remote
//   remote_lyrics   - the lyrics of those ten songs, asked of the remote all
//                     at once (the remote's own time for a page's lyrics)
//   bridged_form    - the client's search form posted to sonvela-catalog
//                     --from-subsonic: search3, the ten songs' lyrics (asked
//                     together) and the client's JSON rows
// Remotes: sonvela-catalog's own Subsonic routes over 10,000 synthetic songs
// (every song has lyrics), and Debian's supysonic over 300 songs when it is
// installed (it takes the password only, and has no lyrics for them); a smoke
// run makes both small. The
// bridge's own cost is bridged_form minus remote_search3 and remote_lyrics;
// the three run interleaved.

#include "bench/bench_smoke.h"
#include "catalog/bridge/remote_auth.h"
#include "catalog/catalog_service.h"
#include "catalog/remote_catalog.h"
#include "fixture_files.h"
#include "running_catalog.h"
#include "supysonic_server.h"
#include "synthetic_library.h"
#include "timed_requests.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::catalog::bench {
namespace {

constexpr char kUser[] = "bench";
constexpr char kPassword[] = "bench-password";
const std::size_t kCatalogSongs = sonvela::bench::unless_smoke<std::size_t>(10'000, 500);
const int kSupysonicSongs = sonvela::bench::unless_smoke(300, 20);

// A remote Subsonic server and the bridge serving the search form from it.
struct BridgedRemote {
  std::string remote_url;
  bridge::SignIn sign_in = bridge::SignIn::token;
  std::string query;  // URL-encoded
  std::unique_ptr<RemoteCatalog> remote;
  std::unique_ptr<CatalogService> service;
  int port = 0;

  void start_bridge() {
    bridge::RemoteServer server;
    server.url = remote_url;
    server.user = kUser;
    server.password = kPassword;
    server.notice = [](std::string_view) {};
    remote = std::make_unique<RemoteCatalog>(std::move(server));
    ServiceSettings settings;
    settings.host = "127.0.0.1";
    service = std::make_unique<CatalogService>(*remote, settings);
    port = service->start();
  }
};

BridgedRemote* own_catalog() {
  static SyntheticLibrary songs(kCatalogSongs);
  static testing::RunningCatalog catalog = [] {
    ServiceSettings settings = testing::RunningCatalog::settings_for(songs.library());
    settings.subsonic = {kUser, kPassword};
    return testing::RunningCatalog(songs.library(), settings);
  }();
  static BridgedRemote bridged = [] {
    BridgedRemote made;
    made.remote_url = "http://127.0.0.1:" + std::to_string(catalog.port());
    made.query = "summer";
    made.start_bridge();
    return made;
  }();
  return &bridged;
}

BridgedRemote* supysonic() {
  if (!testing::SupysonicServer::installed()) return nullptr;
  static testing::TemporaryFolder folder;
  static std::unique_ptr<testing::SupysonicServer> server = [] {
    const std::string music = folder.path() + "/music";
    std::filesystem::create_directories(music);
    std::filesystem::create_directories(folder.path() + "/work/cache");
    for (int i = 0; i < kSupysonicSongs; ++i) {
      const std::string title = "Song " + std::to_string(i);
      testing::write_mp3(music + "/" + title + ".mp3", testing::titled(title, "Bench"), 0.1);
    }
    return std::make_unique<testing::SupysonicServer>(folder.path() + "/work", music, kUser,
                                                      kPassword);
  }();
  static BridgedRemote bridged = [] {
    BridgedRemote made;
    made.remote_url = server->url();
    made.sign_in = bridge::SignIn::password;
    made.query = "Song+1";
    made.start_bridge();
    return made;
  }();
  return &bridged;
}

BridgedRemote* remote_for(const benchmark::State& state) {
  return state.range(0) == 0 ? own_catalog() : supysonic();
}

void BM_remote_search3(benchmark::State& state) {
  BridgedRemote* remote = remote_for(state);
  if (remote == nullptr) return state.SkipWithError("supysonic is not installed");
  state.SetLabel(state.range(0) == 0 ? "sonvela_catalog" : "supysonic");
  const std::string url = remote->remote_url + "/rest/search3.view?" +
                          bridge::credential_query(remote->sign_in, kUser, kPassword) +
                          "&v=1.16.1&c=bench&f=json&query=" + remote->query +
                          "&songCount=10&songOffset=0&artistCount=0&albumCount=0";
  time_requests(state, url, nullptr, "\"song\"");
}

void BM_remote_lyrics(benchmark::State& state) {
  BridgedRemote* remote = remote_for(state);
  if (remote == nullptr) return state.SkipWithError("supysonic is not installed");
  state.SetLabel(state.range(0) == 0 ? "sonvela_catalog" : "supysonic");
  bridge::SubsonicRemote& client = remote->remote->remote();
  std::string query = remote->query;
  std::replace(query.begin(), query.end(), '+', ' ');
  auto songs = client.search3(query, 10, 0);
  if (!songs.ok() || songs.value().size() != 10) return state.SkipWithError("search3 failed");
  std::vector<double> milliseconds;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::future<bridge::RemoteResult<std::optional<std::string>>>> lyrics;
    for (const bridge::RemoteSong& song : songs.value()) {
      lyrics.push_back(
          std::async(std::launch::async, [&client, &song] { return client.lyrics(song); }));
    }
    for (auto& one : lyrics) benchmark::DoNotOptimize(one.get());
    milliseconds.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
  state.counters["p99_ms"] = milliseconds[milliseconds.size() * 99 / 100];
}

void BM_bridged_form(benchmark::State& state) {
  BridgedRemote* remote = remote_for(state);
  if (remote == nullptr) return state.SkipWithError("supysonic is not installed");
  state.SetLabel(state.range(0) == 0 ? "sonvela_catalog" : "supysonic");
  const std::string url = "http://127.0.0.1:" + std::to_string(remote->port) + "/music/so/";
  const std::string form = "input=" + remote->query + "&filter=name&type=qq&page=1";
  time_requests(state, url, form.c_str(), "\"pic\"");
}

BENCHMARK(BM_remote_search3)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_remote_lyrics)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bridged_form)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_remote_search3)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_remote_lyrics)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bridged_form)->Arg(1)->Unit(benchmark::kMillisecond);
// Once more, to show drift from other work on the machine.
BENCHMARK(BM_remote_search3)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_remote_lyrics)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bridged_form)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sonvela::catalog::bench
