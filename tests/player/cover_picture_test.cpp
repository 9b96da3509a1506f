// The cover fetch against a server on loopback: only a whole picture with a
// success status is shown, no larger than the cap, and the fetch ends by its
// deadline whatever the server does.

#include "player/cover_picture.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace sonvela::player {
namespace {

const std::string kPicture = "\x89PNG\r\n\x1a\n picture bytes";
const std::string kDripped = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kElevenMegabytes = std::size_t{11} << 20;

class CoverServer {
 public:
  CoverServer() {
    server_.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kPicture, "image/png");
    });
    // An error page, even one that would decode as a picture.
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(kPicture, "image/png");
    });
    server_.Get("/html", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("<html>error</html>", "text/html");
    });
    server_.Get("/exactly-the-cap", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kCoverMaxBytes, 'x'), "image/png");
    });
    server_.Get("/eleven-megabytes", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kElevenMegabytes, 'x'), "image/png");
    });
    // A small picture, one byte every 150 ms: each byte comes well within
    // any idle limit, the whole takes over a second.
    server_.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kDripped.size(), "image/png",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(150));
                                 return !stopping_ && sink.write(kDripped.data() + offset, 1);
                               });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~CoverServer() {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  Text url(const std::string& path) const {
    return Text("http://127.0.0.1:" + std::to_string(port_) + path);
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

TEST(CoverPicture, OnlyAWholePictureWithASuccessStatus) {
  CoverServer server;
  const struct {
    const char* path;
    std::size_t expected_size;  // 0: no picture
  } cases[] = {
      {"/ok", kPicture.size()}, {"/missing", 0}, {"/html", 0}, {"/exactly-the-cap", kCoverMaxBytes},
      {"/eleven-megabytes", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fetch_cover_picture(server.url(c.path)).size(), c.expected_size) << c.path;
  EXPECT_EQ(kCoverMaxBytes, std::size_t{10} << 20);
  EXPECT_TRUE(fetch_cover_picture(Text()).empty());
}

// The deadline is for the whole fetch: a server that keeps sending a byte
// now and then cannot hold it longer. Within half a second the picture of
// 1.2 s never arrives; with time enough it does.
TEST(CoverPicture, DeadlineCoversTheWholeFetch) {
  CoverServer server;
  EXPECT_TRUE(fetch_cover_picture(server.url("/drip"), std::chrono::milliseconds(500)).empty());
  EXPECT_EQ(fetch_cover_picture(server.url("/drip"), std::chrono::seconds(20)).size(),
            kDripped.size());
}

}  // namespace
}  // namespace sonvela::player
