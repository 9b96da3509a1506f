// The bridge's client against a real Subsonic server written by others:
// Debian's supysonic, serving a small library made in the test. supysonic
// speaks API 1.10.2 and refuses tokens, so these calls also go through the
// password fallback.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "catalog/bridge/subsonic_remote.h"
#include "fixture_files.h"
#include "fixture_pictures.h"
#include "supysonic_server.h"

namespace sonvela::catalog::bridge {
namespace {

using testing::SupysonicServer;
using testing::TemporaryFolder;

constexpr char kUser[] = "ann";
constexpr char kPassword[] = "open sesame";
constexpr int kRiverSongs = 13;
constexpr char kBlueLyrics[] = "[00:01.00]Blue line one\n[00:02.50]Blue line two\n";

class SupysonicBridge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!SupysonicServer::installed()) return;
    folder_ = new TemporaryFolder;
    std::string music = folder_->path() + "/music";
    std::filesystem::create_directories(music + "/Ann/Sky");
    std::filesystem::create_directories(music + "/Various");
    std::filesystem::create_directories(folder_->path() + "/work/cache");

    blue_path_ = music + "/Ann/Sky/blue.mp3";
    testing::write_mp3(blue_path_, testing::titled("Blue Song", "Ann"), 3.0);
    // supysonic reads lyrics from a .txt beside the song; the .lrc is what
    // players read.
    testing::write_file(music + "/Ann/Sky/blue.txt", kBlueLyrics);
    testing::write_file(music + "/Ann/Sky/blue.lrc", kBlueLyrics);
    cover_ = testing::solid_jpeg(64, 64, 0x3366CC);
    testing::write_file(music + "/Ann/Sky/cover.jpg", cover_);
    for (int i = 1; i <= kRiverSongs; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "River %02d", i);
      testing::write_mp3(music + "/Various/" + name + ".mp3", testing::titled(name, "Bo"), 0.2);
    }
    server_ = new SupysonicServer(folder_->path() + "/work", music, kUser, kPassword);
  }

  static void TearDownTestSuite() {
    delete server_;
    delete folder_;
    server_ = nullptr;
    folder_ = nullptr;
  }

  void SetUp() override {
    if (!SupysonicServer::installed()) GTEST_SKIP() << "Debian's supysonic is not installed";
    RemoteServer server;
    server.url = server_->url();
    server.user = kUser;
    server.password = kPassword;
    server.notice = [this](std::string_view line) { notices_.emplace_back(line); };
    remote_ = std::make_unique<SubsonicRemote>(std::move(server));
  }

  RemoteSong blue_song() {
    auto songs = remote_->search3("Blue", 10, 0);
    if (!songs.ok() || songs.value().size() != 1) return {};
    return songs.value()[0];
  }

  static TemporaryFolder* folder_;
  static SupysonicServer* server_;
  static std::string blue_path_;
  static std::string cover_;
  std::unique_ptr<SubsonicRemote> remote_;
  std::vector<std::string> notices_;
};

TemporaryFolder* SupysonicBridge::folder_ = nullptr;
SupysonicServer* SupysonicBridge::server_ = nullptr;
std::string SupysonicBridge::blue_path_;
std::string SupysonicBridge::cover_;

TEST_F(SupysonicBridge, SearchesWithThePasswordFallbackToldOnce) {
  auto songs = remote_->search3("Blue", 10, 0);
  ASSERT_TRUE(songs.ok()) << songs.error().message;
  ASSERT_EQ(songs.value().size(), 1u);
  const RemoteSong& blue = songs.value()[0];
  EXPECT_EQ(blue.title, "Blue Song");
  EXPECT_EQ(blue.artist, "Ann");
  EXPECT_EQ(blue.suffix, "mp3");
  EXPECT_EQ(blue.content_type, "audio/mpeg");
  EXPECT_EQ(blue.size, std::filesystem::file_size(blue_path_));
  EXPECT_GE(blue.duration_seconds, 2);
  EXPECT_FALSE(blue.cover_art.empty());

  EXPECT_TRUE(remote_->signs_in_with_password());
  ASSERT_TRUE(remote_->search3("River", 10, 0).ok());
  ASSERT_EQ(notices_.size(), 1u) << "the fallback is told once";
  EXPECT_EQ(notices_[0].find(kPassword), std::string::npos);

  auto none = remote_->search3("no such title", 10, 0);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value().empty());
}

TEST_F(SupysonicBridge, ManyThreadsAtOnceFallBackOnce) {
  constexpr int kThreads = 4;
  constexpr int kSearchesEach = 5;
  std::atomic<int> found{0};
  std::mutex notices_mutex;
  std::vector<std::string> notices;
  RemoteServer server;
  server.url = server_->url();
  server.user = kUser;
  server.password = kPassword;
  server.notice = [&](std::string_view line) {
    std::lock_guard lock(notices_mutex);
    notices.emplace_back(line);
  };
  SubsonicRemote shared(std::move(server));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kSearchesEach; ++i) {
        auto songs = shared.search3("River", 10, 0);
        if (songs.ok() && songs.value().size() == 10) ++found;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(found.load(), kThreads * kSearchesEach);
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(SupysonicBridge, SecondPageHoldsTheRest) {
  auto first = remote_->search3("River", 10, 0);
  auto second = remote_->search3("River", 10, 10);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first.value().size(), 10u);
  EXPECT_EQ(second.value().size(), static_cast<std::size_t>(kRiverSongs - 10));
  std::set<std::string> ids;
  for (const auto* page : {&first.value(), &second.value()}) {
    for (const RemoteSong& song : *page) ids.insert(song.id);
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kRiverSongs));
}

TEST_F(SupysonicBridge, WrongPasswordIsRefused) {
  RemoteServer server;
  server.url = server_->url();
  server.user = kUser;
  server.password = "not it";
  server.notice = [](std::string_view) {};
  SubsonicRemote wrong(std::move(server));
  auto songs = wrong.search3("Blue", 10, 0);
  ASSERT_FALSE(songs.ok());
  EXPECT_EQ(songs.error().failure, RemoteFailure::wrong_credentials);
  auto stream = wrong.stream("anything", "");
  ASSERT_FALSE(stream.ok());
  EXPECT_EQ(stream.error().failure, RemoteFailure::wrong_credentials);
}

TEST_F(SupysonicBridge, StreamsPassRangesThrough) {
  RemoteSong blue = blue_song();
  ASSERT_FALSE(blue.id.empty());
  const std::string file = testing::read_file(blue_path_);
  ASSERT_GT(file.size(), 1000u);
  const std::string size = std::to_string(file.size());

  struct RangeCase {
    std::string range;
    int status;
    std::string content_range;
    std::string body;
  };
  const RangeCase cases[] = {
      {"", 200, "", file},
      {"bytes=100-199", 206, "bytes 100-199/" + size, file.substr(100, 100)},
      {"bytes=-50", 206,
       "bytes " + std::to_string(file.size() - 50) + "-" + std::to_string(file.size() - 1) + "/" +
           size,
       file.substr(file.size() - 50)},
      {"bytes=" + size + "-", 416, "bytes */" + size, ""},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.range);
    auto download = remote_->stream(blue.id, c.range);
    ASSERT_TRUE(download.ok()) << download.error().message;
    RemoteDownload& answer = *download.value();
    EXPECT_EQ(answer.status(), c.status);
    EXPECT_EQ(answer.headers().content_range, c.content_range);
    if (c.status != 416) {
      EXPECT_EQ(answer.headers().content_type, "audio/mpeg");
      EXPECT_EQ(answer.headers().content_length, c.body.size());
      if (c.status == 206) {
        EXPECT_EQ(answer.headers().accept_ranges, "bytes");
      }
      auto body = answer.read_all(1 << 22);
      ASSERT_TRUE(body.ok()) << body.error().message;
      EXPECT_EQ(body.value(), c.body);
    }
  }

  auto missing = remote_->stream("00000000-0000-0000-0000-000000000000", "");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().failure, RemoteFailure::not_found);
}

TEST_F(SupysonicBridge, FetchesCoverAndLyrics) {
  RemoteSong blue = blue_song();
  ASSERT_FALSE(blue.cover_art.empty());
  auto cover = remote_->cover_art(blue.cover_art, 0, "");
  ASSERT_TRUE(cover.ok()) << cover.error().message;
  EXPECT_EQ(cover.value()->status(), 200);
  EXPECT_EQ(cover.value()->headers().content_type, "image/jpeg");
  auto bytes = cover.value()->read_all(1 << 22);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes.value(), cover_);
  // Asked smaller, the server scales it down: another JPEG.
  auto small = remote_->cover_art(blue.cover_art, 16, "");
  ASSERT_TRUE(small.ok()) << small.error().message;
  auto small_bytes = small.value()->read_all(1 << 22);
  ASSERT_TRUE(small_bytes.ok());
  EXPECT_EQ(small_bytes.value().substr(0, 2), "\xFF\xD8");
  EXPECT_NE(small_bytes.value(), cover_);

  auto lyrics = remote_->lyrics(blue);
  ASSERT_TRUE(lyrics.ok()) << lyrics.error().message;
  EXPECT_EQ(lyrics.value(), "[00:01.00]Blue line one\r\n[00:02.50]Blue line two\r\n");

  auto river = remote_->search3("River 01", 10, 0);
  ASSERT_TRUE(river.ok());
  ASSERT_EQ(river.value().size(), 1u);
  auto no_lyrics = remote_->lyrics(river.value()[0]);
  ASSERT_TRUE(no_lyrics.ok()) << no_lyrics.error().message;
  EXPECT_EQ(no_lyrics.value(), std::nullopt);
}

}  // namespace
}  // namespace sonvela::catalog::bridge
