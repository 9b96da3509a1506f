#pragma once
// An HTTP server on 127.0.0.1 for tests and benchmarks, serving bodies with
// byte ranges (206) like a media host, and misbehaving on request: without
// ranges, cutting the connection short, or going silent.

#include <httplib.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sonvela::testing {

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // `body` at `path`, answering byte ranges.
  void serve(const std::string& path, std::string body, const std::string& type = "audio/mpeg");
  // `body` at `path`, always whole with 200, as a server without ranges.
  void serve_without_ranges(const std::string& path, std::string body);
  // Announces the whole `body` but closes the connection after byte `cut`:
  // on every request, or only on the first (later ones are answered in
  // full). With `ranges` false, Range headers are ignored.
  void serve_cut(const std::string& path, std::string body, std::size_t cut, bool only_first,
                 bool ranges = true);
  // Answers with ranges, but the first response that reaches byte `at`
  // sends nothing more from there until the server stops.
  void serve_stalling(const std::string& path, std::string body, std::size_t at);
  // `body` with ranges to the first request; every later one is refused
  // with 503, as a host that went away.
  void serve_once(const std::string& path, std::string body);
  // Accepts the request and never answers it.
  void serve_silent(const std::string& path);

  std::string url(const std::string& path) const;
  int requests(const std::string& path) const;

 private:
  void count(const std::string& path);

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, int> requests_;
};

// A TCP port on 127.0.0.1 that is bound but never listened on, so that
// connections to it are refused, for as long as the object lives.
class RefusedPort {
 public:
  RefusedPort();
  ~RefusedPort();
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;
  std::string url(const std::string& path) const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace sonvela::testing
