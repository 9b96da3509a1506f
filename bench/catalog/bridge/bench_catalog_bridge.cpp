// The bridge client's cost over a remote server's own search time, against
// Debian's supysonic on loopback (skipped when it is not installed):
//   raw_search3     - the signed search3 GET and its body, nothing read (libcurl)
//   client_search3  - SubsonicRemote::search3 to songs (connection, JSON read)
//   client_lyrics   - getLyrics for each song of a page, as a search result with
//                     lyrics needs
//   canned_*        - the same two against a local server that answers a
//                     ten-song search3 at once, isolating the client's own cost
// Overhead is client_search3 minus raw_search3 in the same run; the pair runs
// twice, interleaved, to show drift from other load.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "catalog/bridge/remote_auth.h"
#include "catalog/bridge/subsonic_remote.h"
#include "fixture_files.h"
#include "scripted_server.h"
#include "supysonic_server.h"

namespace sonvela::catalog::bench {
namespace {

using bridge::RemoteServer;
using bridge::SubsonicRemote;
using testing::SupysonicServer;

constexpr int kSongs = 300;
constexpr char kUser[] = "bench";
constexpr char kPassword[] = "bench-password";
constexpr char kQuery[] = "Song 1";  // Song 1, Song 10..19, Song 100..199: 111 hits

struct Remote {
  testing::TemporaryFolder folder;
  std::unique_ptr<SupysonicServer> server;

  Remote() {
    std::string music = folder.path() + "/music";
    std::filesystem::create_directories(music);
    std::filesystem::create_directories(folder.path() + "/work/cache");
    for (int i = 0; i < kSongs; ++i) {
      std::string title = "Song " + std::to_string(i);
      testing::write_mp3(music + "/" + title + ".mp3", testing::titled(title, "Bench"), 0.1);
    }
    server = std::make_unique<SupysonicServer>(folder.path() + "/work", music, kUser, kPassword);
  }
};

// Destroyed at exit, which stops the server and removes its folder.
Remote* remote() {
  static std::unique_ptr<Remote> shared =
      SupysonicServer::installed() ? std::make_unique<Remote>() : nullptr;
  return shared.get();
}

RemoteServer server_settings() {
  RemoteServer settings;
  settings.url = remote()->server->url();
  settings.user = kUser;
  settings.password = kPassword;
  settings.notice = [](std::string_view) {};
  return settings;
}

size_t keep_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// search3 sent by hand with libcurl, a new connection each time, as a
// plain client would send it: the remote's own time.
void time_plain_search3(benchmark::State& state, const std::string& server_url,
                        bridge::SignIn sign_in) {
  for (auto _ : state) {
    std::string url = server_url + "/rest/search3.view?" +
                      bridge::credential_query(sign_in, kUser, kPassword) +
                      "&v=1.16.1&c=bench&f=json&query=" + bridge::query_escape(kQuery) +
                      "&songCount=10&songOffset=0&artistCount=0&albumCount=0";
    std::string body;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("search3 failed");
    curl_easy_cleanup(easy);
    benchmark::DoNotOptimize(body);
  }
}

void raw_search3(benchmark::State& state) {
  if (!remote()) return state.SkipWithError("supysonic is not installed");
  // Signed as the client signs: supysonic takes the password only.
  time_plain_search3(state, remote()->server->url(), bridge::SignIn::password);
}

void client_search3(benchmark::State& state) {
  if (!remote()) return state.SkipWithError("supysonic is not installed");
  SubsonicRemote client(server_settings());
  // The first call learns that supysonic takes no token; time the ones after.
  if (!client.search3(kQuery, 10, 0).ok()) return state.SkipWithError("search3 failed");
  for (auto _ : state) {
    auto songs = client.search3(kQuery, 10, 0);
    if (!songs.ok() || songs.value().size() != 10) state.SkipWithError("search3 failed");
    benchmark::DoNotOptimize(songs);
  }
}

void client_lyrics(benchmark::State& state) {
  if (!remote()) return state.SkipWithError("supysonic is not installed");
  SubsonicRemote client(server_settings());
  auto songs = client.search3(kQuery, 10, 0);
  if (!songs.ok()) return state.SkipWithError("search3 failed");
  for (auto _ : state) {
    for (const bridge::RemoteSong& song : songs.value()) {
      auto lyrics = client.lyrics(song);
      benchmark::DoNotOptimize(lyrics);
    }
  }
}

// A ten-song search3 answer as Navidrome writes one.
std::string canned_answer() {
  std::string songs;
  for (int i = 0; i < 10; ++i) {
    if (i) songs += ",";
    songs += R"({"id":"tr-)" + std::to_string(i) +
             R"(","parent":"al-1","isDir":false,"title":"Song 1)" + std::to_string(i) +
             R"(","album":"Bench Album","artist":"Bench","track":1,"year":2020,)"
             R"("genre":"Pop","coverArt":"al-1","size":4123456,"contentType":"audio/mpeg",)"
             R"("suffix":"mp3","duration":215,"bitRate":160,"path":"Bench/Song.mp3",)"
             R"("albumId":"al-1","artistId":"ar-1","type":"music"})";
  }
  return testing::http_answer(
      "200 OK", "Content-Type: application/json\r\n",
      R"({"subsonic-response":{"status":"ok","version":"1.16.1","type":"navidrome",)"
      R"("serverVersion":"0.53","openSubsonic":true,"searchResult3":{"song":[)" +
          songs + "]}}}");
}

testing::ScriptedServer& canned_server() {
  static testing::ScriptedServer* server = new testing::ScriptedServer(
      [answer = canned_answer()](const std::string&) { return testing::ScriptedAnswer{answer}; });
  return *server;
}

void canned_raw_search3(benchmark::State& state) {
  time_plain_search3(state, canned_server().url(), bridge::SignIn::token);
}

void canned_client_search3(benchmark::State& state) {
  RemoteServer settings;
  settings.url = canned_server().url();
  settings.user = kUser;
  settings.password = kPassword;
  SubsonicRemote client(settings);
  for (auto _ : state) {
    auto songs = client.search3(kQuery, 10, 0);
    if (!songs.ok() || songs.value().size() != 10) state.SkipWithError("search3 failed");
    benchmark::DoNotOptimize(songs);
  }
}

BENCHMARK(canned_raw_search3)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(canned_client_search3)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Fixed counts: a Python server answers in milliseconds, so the default
// search for a stable count would take minutes.
constexpr int kSearches = 40;
constexpr int kLyricPages = 5;
BENCHMARK(raw_search3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kSearches);
BENCHMARK(client_search3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kSearches);
BENCHMARK(raw_search3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kSearches);
BENCHMARK(client_search3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kSearches);
BENCHMARK(client_lyrics)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kLyricPages);

}  // namespace
}  // namespace sonvela::catalog::bench
