// The search protocol served from a remote Subsonic server: against Debian's
// supysonic over a small library made in the test (skipped when it is not
// installed), and against servers that are gone or stall.

#include "catalog/remote_catalog.h"
#include "bridge/scripted_server.h"
#include "bridge/supysonic_server.h"
#include "catalog/catalog_service.h"
#include "fixture_files.h"
#include "fixture_pictures.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <vector>

namespace sonvela::catalog {
namespace {

using nlohmann::json;

constexpr char kUser[] = "ann";
constexpr char kPassword[] = "open sesame";
constexpr int kRiverSongs = 13;
constexpr char kBlueLyrics[] = "[00:01.00]Blue line one\n[00:02.50]Blue line two\n";

// Each id must survive the trip to a link and back, including path-like text and raw bytes such as
// a NUL and 0xFF. The second loop shows which links are refused: an empty link, an odd count of
// digits ("abc"), a non-hex letter ("zz"), upper-case hex ("4A"), and 2 * kMaxRemoteIdBytes + 2
// digits, which would decode to one byte more than the limit.
TEST(RemoteLinks, CarryAnyRemoteIdAsHexAndNothingElse) {
  for (const std::string& id :
       std::vector<std::string>{"a1b2", "tr-42", "../../etc/passwd", std::string("\0\xff/?#", 5)}) {
    const std::string link = link_id_for_remote(id);
    // Lower-case hex digits only, so no slash, dot or query character from the remote id can reach
    // the URL path.
    EXPECT_EQ(link.find_first_not_of("0123456789abcdef"), std::string::npos) << link;
    EXPECT_EQ(remote_id_from_link(link), id);
  }
  for (const std::string& bad : std::vector<std::string>{
           "", "abc", "zz", "4A", std::string(2 * kMaxRemoteIdBytes + 2, 'a')}) {
    EXPECT_EQ(remote_id_from_link(bad), std::nullopt) << bad;
  }
}

// The catalog serving `remote` on 127.0.0.1, asked as the client asks.
class Bridge {
 public:
  // remote_ is declared before service_, so it is built first and is ready when service_ is
  // constructed from it.
  explicit Bridge(bridge::RemoteServer server)
      : remote_(std::move(server)), service_(remote_, settings()) {
    // start() returns the port it listens on; zero or a negative value means it could not listen,
    // and the test cannot go on without a server.
    port_ = service_.start();
    if (port_ <= 0) throw std::runtime_error("cannot serve on 127.0.0.1");
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  httplib::Client client() const {
    httplib::Client client("127.0.0.1", port_);
    // The long read timeout leaves room for the bridge to wait on the remote server before it
    // answers.
    client.set_read_timeout(std::chrono::seconds(30));
    return client;
  }
  // Searches the way the client does: a form POST to /music/so/ with filter=name, type=qq and a
  // 1-based page number.
  httplib::Result search(const std::string& input, int page) const {
    return client().Post("/music/so/",
                         "input=" + input + "&filter=name&type=qq&page=" + std::to_string(page),
                         "application/x-www-form-urlencoded");
  }
  // The link's path on this service.
  std::string path_of(const std::string& link) const { return link.substr(base().size()); }

 private:
  // Only the listen host is set; every other setting keeps its default.
  static ServiceSettings settings() {
    ServiceSettings settings;
    settings.host = "127.0.0.1";
    return settings;
  }
  // Must stay declared above service_, because members are initialised in declaration order.
  RemoteCatalog remote_;
  CatalogService service_;
  int port_ = 0;
};

class BridgeOverSupysonic : public ::testing::Test {
 protected:
  // Runs once for the whole suite. When supysonic is missing it returns early and leaves every
  // pointer null, and SetUp then skips each test.
  static void SetUpTestSuite() {
    if (!testing::SupysonicServer::installed()) return;
    folder_ = new testing::TemporaryFolder;
    const std::string music = folder_->path() + "/music";
    std::filesystem::create_directories(music + "/Ann/Sky");
    std::filesystem::create_directories(music + "/Various");
    std::filesystem::create_directories(folder_->path() + "/work/cache");
    testing::write_mp3(music + "/Ann/Sky/blue.mp3", testing::titled("Blue Song", "Ann"), 3.0);
    // A .txt file beside the song, with the same stem, is where supysonic looks for lyrics.
    testing::write_file(music + "/Ann/Sky/blue.txt", kBlueLyrics);  // where supysonic reads lyrics
    testing::write_file(music + "/Ann/Sky/cover.jpg", testing::solid_jpeg(64, 64, 0x3366CC));
    // Thirteen songs make two pages: ten on page 1 and three on page 2.
    for (int i = 1; i <= kRiverSongs; ++i) {
      char name[32];
      // The %02d gives names from "River 01" to "River 13", so all thirteen titles are distinct
      // and the test can count them in a set.
      std::snprintf(name, sizeof name, "River %02d", i);
      testing::write_mp3(music + "/Various/" + name + ".mp3", testing::titled(name, "Bo"), 0.2);
    }
    server_ = new testing::SupysonicServer(folder_->path() + "/work", music, kUser, kPassword);
    bridge::RemoteServer remote;
    remote.url = server_->url();
    remote.user = kUser;
    remote.password = kPassword;
    // Notices from the remote catalog are thrown away so they do not clutter the test output.
    remote.notice = [](std::string_view) {};
    bridge_ = new Bridge(std::move(remote));
  }
  static void TearDownTestSuite() {
    // Deleted in the reverse of creation order. The bridge talks to the server, and the server
    // works inside the folder, so each one goes before what it relies on.
    delete bridge_;
    delete server_;
    delete folder_;
  }
  void SetUp() override {
    if (!testing::SupysonicServer::installed())
      GTEST_SKIP() << "Debian's supysonic is not installed";
  }
  // A missing answer or a status other than 200 gives an empty array, so the row-count checks fail
  // instead of the JSON parse throwing.
  static json results(const httplib::Result& answer) {
    if (!answer || answer->status != 200) return json::array();
    return json::parse(answer->body)["data"];
  }

  static testing::TemporaryFolder* folder_;
  static testing::SupysonicServer* server_;
  static Bridge* bridge_;
};

testing::TemporaryFolder* BridgeOverSupysonic::folder_ = nullptr;
testing::SupysonicServer* BridgeOverSupysonic::server_ = nullptr;
Bridge* BridgeOverSupysonic::bridge_ = nullptr;

TEST_F(BridgeOverSupysonic, PagesOfTenWithLinksOnOurOwnAddress) {
  std::set<std::string> titles;
  for (const int page : {1, 2, 3}) {
    const auto answer = bridge_->search("River", page);
    ASSERT_TRUE(answer);
    // Nothing of the remote's address or credentials reaches the client.
    EXPECT_EQ(answer->body.find(server_->url().substr(7)), std::string::npos);
    EXPECT_EQ(answer->body.find("sesame"), std::string::npos);
    const json rows = results(answer);
    // Page 1 holds 10 rows, page 2 the remaining 3, and page 3 is empty.
    EXPECT_EQ(rows.size(), page == 1 ? 10u : page == 2 ? 3u : 0u) << page;
    for (const json& row : rows) {
      titles.insert(row["title"].get<std::string>());
      EXPECT_EQ(row["author"], "Bo");
      EXPECT_EQ(row["lrc"], nullptr);
      EXPECT_TRUE(row["url"].get<std::string>().starts_with(bridge_->base() + "/media/"));
      EXPECT_TRUE(row["pic"].get<std::string>().starts_with(bridge_->base() + "/cover/"));
    }
  }
  // Thirteen distinct titles across the pages means no song was repeated or skipped between pages.
  EXPECT_EQ(titles.size(), static_cast<std::size_t>(kRiverSongs));
}

TEST_F(BridgeOverSupysonic, LyricsStreamsWithRangesAndCoversComeThroughUs) {
  const json rows = results(bridge_->search("Blue", 1));
  ASSERT_EQ(rows.size(), 1u);
  const json& blue = rows[0];
  EXPECT_EQ(blue["title"], "Blue Song");
  // The bridge hands the lyrics on with CRLF line ends in place of the file's LF.
  EXPECT_EQ(blue["lrc"], "[00:01.00]Blue line one\r\n[00:02.50]Blue line two\r\n");

  const std::string song = testing::read_file(folder_->path() + "/music/Ann/Sky/blue.mp3");
  auto client = bridge_->client();
  // An inclusive range of 100 to 1099 is 1000 bytes, which is why the body is compared with
  // substr(100, 1000). The total in Content-Range is the file's full size.
  const auto part = client.Get(bridge_->path_of(blue["url"]), {{"Range", "bytes=100-1099"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->get_header_value("Content-Range"),
            "bytes 100-1099/" + std::to_string(song.size()));
  EXPECT_EQ(part->body, song.substr(100, 1000));
  const auto whole = client.Get(bridge_->path_of(blue["url"]));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, song);

  const auto cover = client.Get(bridge_->path_of(blue["pic"]));
  ASSERT_TRUE(cover);
  EXPECT_EQ(cover->status, 200);
  EXPECT_EQ(cover->get_header_value("Content-Type"), "image/jpeg");
  // A JPEG begins with the bytes FF D8.
  EXPECT_EQ(cover->body.substr(0, 2), "\xFF\xD8");

  const auto home = client.Get("/");
  ASSERT_TRUE(home);
  EXPECT_NE(home->body.find("come from a Subsonic server"), std::string::npos);
  EXPECT_EQ(home->body.find(server_->url().substr(7)), std::string::npos);

  // A well-formed link for an id the remote does not know must end in an error status, not an
  // empty 200.
  const auto unknown = client.Get("/media/" + link_id_for_remote("no-such-song"));
  ASSERT_TRUE(unknown);
  EXPECT_GE(unknown->status, 400);
}

// A loopback port with nobody listening.
int closed_port() {
  // Binding to port 0 lets the kernel choose a free loopback port. getsockname reads that port
  // back, and close() leaves it with no listener.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Both cases answer a search with 502. Media links tell the two failures apart: 502 when nothing
// listens, 504 when the server stalls.
TEST(BridgeFailures, AGoneOrStallingServerGivesRefusalsAndDeadLinks) {
  // Accepts and then never says a word.
  testing::ScriptedServer stalling([](const std::string&) {
    return testing::ScriptedAnswer{"", true};
  });
  const struct {
    std::string url;
    int media_status;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(closed_port()), 502},
      {stalling.url(), 504},
  };
  for (const auto& c : cases) {
    bridge::RemoteServer remote;
    remote.url = c.url;
    remote.user = kUser;
    remote.password = kPassword;
    // A 300 ms limit on every phase keeps each case short while still reaching the timeout paths.
    remote.timeouts.connect = remote.timeouts.api_call = remote.timeouts.first_byte =
        remote.timeouts.stall = std::chrono::milliseconds(300);
    // A new bridge for each case, destroyed at the end of the iteration.
    const Bridge bridge(std::move(remote));
    const auto answer = bridge.search("River", 1);
    ASSERT_TRUE(answer) << c.url;
    EXPECT_EQ(answer->status, 502) << c.url;
    const json refusal = json::parse(answer->body);
    EXPECT_EQ(refusal["code"], 502);
    EXPECT_TRUE(refusal["data"].empty());
    // Even in a refusal, the password must not be echoed back.
    EXPECT_EQ(answer->body.find(kPassword), std::string::npos);
    // Any valid link sends the media request on to the remote, which then fails.
    const auto song = bridge.client().Get("/media/" + link_id_for_remote("42"));
    ASSERT_TRUE(song) << c.url;
    EXPECT_EQ(song->status, c.media_status) << c.url;
  }
}

TEST(BridgeFailures, ASongCutShortByTheRemoteIsCutShortForTheClient) {
  // A minimal ok ping answer. The scripted server gives it to /rest/ping requests and the
  // truncated song to every other request.
  constexpr char kPing[] = R"({"subsonic-response":{"status":"ok","version":"1.16.1"}})";
  // Promises 1,000 bytes of song, sends 10 and closes.
  testing::ScriptedServer lying([&](const std::string& head) {
    if (head.find("/rest/ping") != std::string::npos) {
      return testing::ScriptedAnswer{
          testing::http_answer("200 OK", "Content-Type: application/json\r\n", kPing)};
    }
    // Content-Length promises 1000 bytes but only ten follow before the connection closes.
    return testing::ScriptedAnswer{
        "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 1000\r\n\r\n0123456789"};
  });
  bridge::RemoteServer remote;
  remote.url = lying.url();
  remote.user = kUser;
  remote.password = kPassword;
  const Bridge bridge(std::move(remote));
  const auto song = bridge.client().Get("/media/" + link_id_for_remote("42"));
  // The connection breaks off: the client never takes ten bytes for a whole song.
  EXPECT_FALSE(song) << song->status << " with " << song->body.size() << " bytes";
}

}  // namespace
}  // namespace sonvela::catalog
