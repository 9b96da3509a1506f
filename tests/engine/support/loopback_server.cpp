#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace sonvela::testing {

LoopbackServer::LoopbackServer() {
  // Binding to any port lets the kernel pick a free one; url() builds addresses from it.
  port_ = server_.bind_to_any_port("127.0.0.1");
  // listen_after_bind blocks until server_.stop(), so it runs on its own thread.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

LoopbackServer::~LoopbackServer() {
  // Setting stopping_ before stop() releases the handlers that spin on it; otherwise they would
  // never return and the join would hang.
  stopping_ = true;
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Handlers run on httplib worker threads, possibly at the same time, hence the lock.
void LoopbackServer::count(const std::string& path) {
  std::lock_guard lock(mutex_);
  ++requests_[path];
}

int LoopbackServer::requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = requests_.find(path);
  // A path that was never requested counts 0.
  return it == requests_.end() ? 0 : it->second;
}

void LoopbackServer::serve(const std::string& path, std::string body, const std::string& type) {
  auto shared = std::make_shared<std::string>(std::move(body));
  server_.Get(path, [this, path, shared, type](const httplib::Request&, httplib::Response& res) {
    count(path);
    res.set_content(*shared, type);
  });
}

void LoopbackServer::serve_without_ranges(const std::string& path, std::string body) {
  auto shared = std::make_shared<std::string>(std::move(body));
  server_.Get(path, [this, path, shared](const httplib::Request& req, httplib::Response& res) {
    count(path);
    // The library would answer the Range header by itself; this server
    // plays one that does not know ranges.
    const_cast<httplib::Request&>(req).ranges.clear();
    res.set_content(*shared, "audio/mpeg");
  });
}

void LoopbackServer::serve_cut(const std::string& path, std::string body, std::size_t cut,
                               bool only_first, bool ranges) {
  auto shared = std::make_shared<std::string>(std::move(body));
  // A counter shared by every request to this path, so only_first can tell the first request from
  // later ones.
  auto served = std::make_shared<std::atomic<int>>(0);
  server_.Get(path, [this, path, shared, cut, only_first, ranges, served](
                        const httplib::Request& req, httplib::Response& res) {
    count(path);
    if (!ranges) const_cast<httplib::Request&>(req).ranges.clear();
    // fetch_add returns 0 only for the first request. When only_first is false, the ||
    // short-circuits, every response is cut, and the counter is never touched.
    const bool cut_this = !only_first || served->fetch_add(1) == 0;
    res.set_content_provider(
        shared->size(), "audio/mpeg",
        [shared, cut, cut_this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          std::size_t end = offset + length;
          if (cut_this) {
            // Returning false makes httplib abort the connection. For example, with cut 1000, a
            // call at offset 0 for 4096 bytes writes bytes 0..999, and the next call, at offset
            // 1000, drops the connection.
            if (offset >= cut) return false;  // drop the connection
            end = std::min(end, cut);
          }
          return sink.write(shared->data() + offset, end - offset);
        });
  });
}

void LoopbackServer::serve_stalling(const std::string& path, std::string body, std::size_t at) {
  auto shared = std::make_shared<std::string>(std::move(body));
  // Shared across requests so that only one response ever stalls.
  auto stalled = std::make_shared<std::atomic<bool>>(false);
  server_.Get(path,
              [this, path, shared, at, stalled](const httplib::Request&, httplib::Response& res) {
                count(path);
                res.set_content_provider(
                    shared->size(), "audio/mpeg",
                    [this, shared, at, stalled](std::size_t offset, std::size_t length,
                                                httplib::DataSink& sink) {
                      if (offset < at)
                        return sink.write(shared->data() + offset, std::min(length, at - offset));
                      // exchange returns false only the first time, so later responses pass byte
                      // `at` without stalling.
                      if (offset == at && !stalled->exchange(true)) {
                        while (!stopping_)
                          std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        // Once the server is stopping, the stalled connection is dropped rather
                        // than finished.
                        return false;
                      }
                      return sink.write(shared->data() + offset, length);
                    });
              });
}

void LoopbackServer::serve_once(const std::string& path, std::string body) {
  auto shared = std::make_shared<std::string>(std::move(body));
  auto served = std::make_shared<std::atomic<int>>(0);
  server_.Get(path, [this, path, shared, served](const httplib::Request&, httplib::Response& res) {
    count(path);
    // The first request gets the whole body. Every later request gets 503 and no body.
    if (served->fetch_add(1) == 0) {
      res.set_content(*shared, "audio/mpeg");
    } else {
      res.status = 503;
    }
  });
}

void LoopbackServer::serve_silent(const std::string& path) {
  // The response is never filled in. The handler blocks until the server stops and then leaves an
  // empty reply.
  server_.Get(path, [this, path](const httplib::Request&, httplib::Response&) {
    count(path);
    while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
}

RefusedPort::RefusedPort() {
  // Binding to port 0 on loopback takes a free port, and getsockname reads back which one. Without
  // listen(), connections to it are refused. If any step fails, port_ stays 0.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port_ = ntohs(addr.sin_port);
  }
}

RefusedPort::~RefusedPort() {
  // Closing the socket releases the port, after which it may be taken by something else.
  if (fd_ >= 0) ::close(fd_);
}

std::string RefusedPort::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace sonvela::testing
