// The catalog serving files that change under it: songs, lyrics and covers
// replaced by FIFOs, devices, directories or links out of the library after
// the scan; byte ranges against a file of known size; slow clients.

#include "catalog/library_scan.h"
#include "catalog/track_id.h"
#include "fixture_files.h"
#include "fixture_pictures.h"
#include "running_catalog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>

namespace sonvela::catalog {
namespace {

namespace fs = std::filesystem;
using testing::RunningCatalog;
using testing::TemporaryFolder;

constexpr std::size_t kRangeFileBytes = 10000;  // the representation size of HTTP's range examples
const std::string kSecret = "secret text outside the library";

std::string form(const std::string& input) {
  return "input=" + input + "&filter=name&type=qq&page=1";
}

class CatalogFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    outside_ = std::make_unique<TemporaryFolder>();
    testing::write_file(outside_->path() + "/secret.txt", kSecret);
    library_folder_ = std::make_unique<TemporaryFolder>();
    root_ = library_folder_->path();
    fs::create_directories(root_ + "/album");
    fs::create_directories(root_ + "/covers");
    for (const char* name :
         {"fifo", "fifolyrics", "linked", "device", "directory", "vanished", "ranged", "steady"}) {
      testing::write_mp3(root_ + "/album/" + name + ".mp3",
                         testing::titled(std::string(name) + " song", "band"), 0.2);
      testing::write_file(root_ + "/album/" + name + ".lrc",
                          "[00:01.00]" + std::string(name) + "\n");
    }
    testing::write_file(root_ + "/album/cover.jpg", testing::solid_jpeg(20, 20, 0x112233));
    testing::write_mp3(root_ + "/covers/song.mp3", testing::titled("covered song"), 0.2);
    testing::SongTags tagged = testing::titled("tagged song");
    tagged.picture = testing::solid_jpeg(20, 20, 0x998877);
    testing::write_mp3(root_ + "/covers/tagged.mp3", tagged, 0.2);
    testing::write_file(root_ + "/covers/cover.jpg", testing::solid_jpeg(20, 20, 0x445566));
    scan_ = std::make_unique<ScanResult>(scan_library(root_));
    ServiceSettings settings = RunningCatalog::settings_for(scan_->library);
    settings.library_folders = {root_};
    settings.request_time = std::chrono::seconds(1);
    catalog_ = std::make_unique<RunningCatalog>(scan_->library, settings);
  }

  std::string path(const std::string& relative) const { return root_ + "/" + relative; }
  static std::string media(const std::string& relative) {
    return "/media/" + format_track_id(track_id_for_path(relative));
  }
  static std::string cover(const std::string& relative) {
    return "/cover/" + format_track_id(track_id_for_path(relative));
  }

  // Replaces the file at `relative` with something else.
  void replace(const std::string& relative,
               const std::function<void(const std::string&)>& make) const {
    fs::remove(path(relative));
    make(path(relative));
  }

  void expect_service_still_serves() {
    const auto result =
        catalog_->client().Post("/music/so/", form("steady"), "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_NE(result->body.find("[00:01.00]steady"), std::string::npos);
  }

  std::unique_ptr<TemporaryFolder> outside_;
  std::unique_ptr<TemporaryFolder> library_folder_;
  std::string root_;
  std::unique_ptr<ScanResult> scan_;
  std::unique_ptr<RunningCatalog> catalog_;
};

TEST_F(CatalogFiles, HostileFilesAreRefusedAtOnceAndTheServiceGoesOn) {
  const auto fifo = [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); };
  const auto link_out = [this](const std::string& at) {
    fs::create_symlink(outside_->path() + "/secret.txt", at);
  };
  replace("album/fifo.mp3", fifo);
  replace("album/fifolyrics.lrc", fifo);
  replace("album/linked.mp3", link_out);
  replace("album/directory.mp3", [](const std::string& at) { fs::create_directory(at); });
  replace("album/vanished.mp3", [](const std::string&) {});
  replace("covers/cover.jpg", link_out);
  bool device_made = false;
  replace("album/device.mp3", [&device_made](const std::string& at) {
    // Making a device node needs privilege; without it that case is left out.
    device_made = ::mknod(at.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;  // like /dev/zero
  });

  const struct {
    std::string what;
    std::string path;
  } refused[] = {
      {"FIFO song", media("album/fifo.mp3")},
      {"song linked out", media("album/linked.mp3")},
      {"song turned into a directory", media("album/directory.mp3")},
      {"vanished song", media("album/vanished.mp3")},
      {"device song", media("album/device.mp3")},
      {"cover linked out", cover("covers/song.mp3")},
  };
  auto client = catalog_->client();
  for (const auto& c : refused) {
    if (c.what == "device song" && !device_made) continue;
    // Twice, and the client's read timeout bounds the wait: a hang fails here.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const auto result = client.Get(c.path.c_str());
      ASSERT_TRUE(result) << c.what;
      EXPECT_EQ(result->status, 404) << c.what;
      EXPECT_EQ(result->body.find(kSecret), std::string::npos) << c.what;
      EXPECT_EQ(nlohmann::json::parse(result->body, nullptr, false).value("code", 0), 404)
          << c.what;
    }
  }
  // The song whose lyrics became a FIFO is listed without them.
  const auto listed =
      client.Post("/music/so/", form("fifolyrics"), "application/x-www-form-urlencoded");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->status, 200);
  EXPECT_NE(listed->body.find(R"("lrc":null)"), std::string::npos) << listed->body;
  expect_service_still_serves();
}

TEST_F(CatalogFiles, LinksInsideTheLibraryAreFollowedButNotOutOfIt) {
  // A cover linked to another picture of the library is served; one linked
  // to a picture outside is not, even though it decodes.
  replace("album/cover.jpg",
          [](const std::string& at) { fs::create_symlink("../covers/cover.jpg", at); });
  const auto inside = catalog_->client().Get(cover("album/steady.mp3").c_str());
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->status, 200);
  EXPECT_EQ(inside->body, testing::solid_jpeg(20, 20, 0x445566));

  testing::write_file(outside_->path() + "/picture.jpg", testing::solid_jpeg(20, 20, 0x778899));
  replace("covers/cover.jpg", [this](const std::string& at) {
    fs::create_symlink(outside_->path() + "/picture.jpg", at);
  });
  EXPECT_EQ(catalog_->client().Get(cover("covers/song.mp3").c_str())->status, 404);
}

TEST_F(CatalogFiles, CoversAreServedOnlyWhenTheyDecodeAndLargeOnesAreScaled) {
  testing::write_file(path("covers/cover.jpg"), "\xFF\xD8\xFF not really a picture");
  EXPECT_EQ(catalog_->client().Get(cover("covers/song.mp3").c_str())->status, 404);

  testing::write_file(path("covers/cover.jpg"), testing::noise_jpeg(1024, 640, 7));
  // Many ask at once while it is first prepared: all get the same picture.
  constexpr int kAskers = 16;
  std::vector<std::string> bodies(kAskers);
  std::vector<std::thread> askers;
  for (int i = 0; i < kAskers; ++i) {
    askers.emplace_back([this, &bodies, i] {
      const auto result = catalog_->client().Get(cover("covers/song.mp3").c_str());
      if (result && result->status == 200) bodies[i] = result->body;
    });
  }
  for (auto& asker : askers) asker.join();
  const auto scaled = catalog_->client().Get(cover("covers/song.mp3").c_str());
  ASSERT_TRUE(scaled);
  ASSERT_EQ(scaled->status, 200);
  EXPECT_EQ(scaled->get_header_value("Content-Type"), "image/jpeg");
  EXPECT_LT(scaled->body.size(), testing::read_file(path("covers/cover.jpg")).size() / 4);
  // The answer is itself a picture, 512 by 320.
  const std::string sof = std::string("\xFF\xC0\x00\x11\x08\x01\x40\x02\x00", 9);
  EXPECT_NE(scaled->body.find(sof), std::string::npos);
  EXPECT_EQ(bodies, std::vector<std::string>(kAskers, scaled->body));
}

TEST_F(CatalogFiles, AnOversizedPictureInATagGivesWayToTheFolderCover) {
  const auto embedded = catalog_->client().Get(cover("covers/tagged.mp3").c_str());
  ASSERT_TRUE(embedded);
  EXPECT_EQ(embedded->body, testing::solid_jpeg(20, 20, 0x998877));
  // The same picture with 17 MB after it: too large to be a cover worth reading.
  testing::SongTags tagged = testing::titled("tagged song");
  tagged.picture = testing::solid_jpeg(20, 20, 0x998877) + std::string(17 << 20, '\0');
  testing::write_mp3(path("covers/tagged.mp3"), tagged, 0.2);
  const auto folder = catalog_->client().Get(cover("covers/tagged.mp3").c_str());
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->status, 200);
  EXPECT_EQ(folder->body, testing::solid_jpeg(20, 20, 0x445566));
}

TEST_F(CatalogFiles, ByteRangesFollowHttpExamples) {
  fs::resize_file(path("album/ranged.mp3"), kRangeFileBytes);
  const std::string file = testing::read_file(path("album/ranged.mp3"));
  const struct {
    const char* range;
    int status;
    std::size_t offset, length;  // of the body when 206
  } cases[] = {
      {"bytes=0-499", 206, 0, 500},
      {"bytes=500-999", 206, 500, 500},
      {"bytes=-500", 206, 9500, 500},
      {"bytes=9500-", 206, 9500, 500},
      {"bytes=0-0", 206, 0, 1},
      {"bytes=-1", 206, 9999, 1},
      {"bytes=9500-20000", 206, 9500, 500},
      // Several ranges are allowed to be answered with the whole body.
      {"bytes=0-0,-1", 200, 0, kRangeFileBytes},
      {"bytes=500-600,601-999", 200, 0, kRangeFileBytes},
      // Malformed: ignored, the whole body.
      {"bytes=abc", 200, 0, kRangeFileBytes},
      {"bytes=500-400", 200, 0, kRangeFileBytes},
      {"bytes 0-499", 200, 0, kRangeFileBytes},
      {"bytes=", 200, 0, kRangeFileBytes},
      {"bytes=--5", 200, 0, kRangeFileBytes},
      {"pages=1-2", 200, 0, kRangeFileBytes},
      // Unsatisfiable.
      {"bytes=10000-", 416, 0, 0},
      {"bytes=20000-30000", 416, 0, 0},
      {"bytes=-0", 416, 0, 0},
  };
  auto client = catalog_->client();
  for (const auto& c : cases) {
    const auto result = client.Get(media("album/ranged.mp3").c_str(), {{"Range", c.range}});
    ASSERT_TRUE(result) << c.range;
    EXPECT_EQ(result->status, c.status) << c.range;
    if (c.status == 416) {
      EXPECT_EQ(result->get_header_value("Content-Range"), "bytes */10000") << c.range;
      continue;
    }
    EXPECT_EQ(result->body, file.substr(c.offset, c.length)) << c.range;
    if (c.status == 206) {
      EXPECT_EQ(result->get_header_value("Content-Range"),
                "bytes " + std::to_string(c.offset) + "-" +
                    std::to_string(c.offset + c.length - 1) + "/10000")
          << c.range;
    }
  }
}

// A socket connected to the catalog, closed when the object goes.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  bool connected() const { return connected_; }
  bool send(const std::string& text) const {
    return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // Everything the service sends until it closes the connection (or `wait` passes).
  std::string read_all(std::chrono::milliseconds wait) const {
    timeval timeout{static_cast<time_t>(wait.count() / 1000),
                    static_cast<suseconds_t>(wait.count() % 1000 * 1000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;)
      text.append(buffer, static_cast<size_t>(n));
    return text;
  }
  // What one read brings within `wait` (empty when nothing came).
  std::string read_some(std::chrono::milliseconds wait) const {
    timeval timeout{static_cast<time_t>(wait.count() / 1000),
                    static_cast<suseconds_t>(wait.count() % 1000 * 1000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char buffer[512];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
  // True when the service has closed the connection by now.
  bool closed_by_peer() const {
    char byte = 0;
    const ssize_t n = ::recv(fd_, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }

 private:
  int fd_;
  bool connected_ = false;
};

TEST_F(CatalogFiles, SlowClientsNeitherStarveOthersNorStayForEver) {
  constexpr int kSlowClients = 300;
  constexpr int kRounds = 3;
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < kSlowClients; ++i) {
    slow.push_back(std::make_unique<RawConnection>(catalog_->port()));
    ASSERT_TRUE(slow.back()->connected());
    // Half trickle their headers, half a search form's body.
    slow.back()->send(
        i % 2 == 0 ? "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   : "POST /music/so/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\ni");
  }
  auto client = catalog_->client();
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kSlowClients; ++i) slow[i]->send(i % 2 == 0 ? "X" : "n");
    const auto result =
        client.Post("/music/so/", form("steady"), "application/x-www-form-urlencoded");
    ASSERT_TRUE(result) << "round " << round;
    EXPECT_EQ(result->status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Their requests did not arrive whole in time (one second here): they are
  // cut, although they keep sending and so are never idle.
  std::vector<bool> closed(kSlowClients, false);
  for (int round = 0; round < 20 && std::count(closed.begin(), closed.end(), true) < kSlowClients;
       ++round) {
    for (int i = 0; i < kSlowClients; ++i) {
      if (!closed[i]) closed[i] = !slow[i]->send("X") || slow[i]->closed_by_peer();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(std::count(closed.begin(), closed.end(), true), kSlowClients);
  expect_service_still_serves();
}

TEST_F(CatalogFiles, ConnectionsBeyondTheLimitAreRefusedPolitely) {
  constexpr unsigned kLimit = 20;
  ServiceSettings settings = RunningCatalog::settings_for(scan_->library);
  settings.library_folders = {root_};
  settings.max_connections = kLimit;
  const RunningCatalog limited(scan_->library, settings);
  // Each held connection has had an answer, so the service has surely counted
  // it before the next one comes (its threads take new connections in no
  // fixed order); they then wait as idle keep-alive connections.
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (unsigned i = 0; i < kLimit; ++i) {
    idle.push_back(std::make_unique<RawConnection>(limited.port()));
    ASSERT_TRUE(idle.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    ASSERT_FALSE(idle.back()->read_some(std::chrono::seconds(5)).empty()) << "connection " << i;
  }
  // One more is refused with a 503 and closed at once.
  const RawConnection extra(limited.port());
  const std::string answer = extra.read_all(std::chrono::seconds(5));
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << answer;
  EXPECT_TRUE(answer.ends_with(R"({"code":503,"error":"too many connections","data":[]})"))
      << answer;
  // Once some go, others are served again.
  idle.resize(kLimit / 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto result =
      limited.client().Post("/music/so/", form("steady"), "application/x-www-form-urlencoded");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
}

TEST(CatalogScan, WhichCoverSpellingWinsDoesNotDependOnDirectoryOrder) {
  const TemporaryFolder folder;
  // Each set of names is written in both orders, into two folders.
  const std::vector<std::vector<std::string>> spellings = {{"Cover.jpg", "COVER.JPG"},
                                                           {"Cover.jpg", "cOVER.jpg"},
                                                           {"Cover.jpg", "cover.jpg", "COVER.JPG"},
                                                           {"Folder.JPG", "folder.Jpg"}};
  const std::vector<std::string> expected = {"COVER.JPG", "Cover.jpg", "cover.jpg", "Folder.JPG"};
  for (std::size_t set = 0; set < spellings.size(); ++set) {
    for (const bool reversed : {false, true}) {
      const std::string dir = folder.path() + "/" + std::to_string(set) + (reversed ? "r" : "f");
      fs::create_directories(dir);
      std::vector<std::string> names = spellings[set];
      if (reversed) std::reverse(names.begin(), names.end());
      for (const std::string& name : names)
        testing::write_file(dir + "/" + name, testing::solid_jpeg(8, 8, 0));
      testing::write_mp3(dir + "/song.mp3", testing::titled("song"), 0.1);
    }
  }
  const ScanResult scan = scan_library(folder.path());
  ASSERT_EQ(scan.library.folders().size(), 2 * spellings.size());
  for (const Folder& scanned : scan.library.folders()) {
    const std::size_t set = std::stoul(fs::path(scanned.path).filename().string());
    EXPECT_EQ(scanned.cover_file, expected[set]) << scanned.path;
  }
}

}  // namespace
}  // namespace sonvela::catalog
