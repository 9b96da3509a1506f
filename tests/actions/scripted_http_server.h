#pragma once
// An HTTP/1.1 server on 127.0.0.1 whose every answer is scripted byte for
// byte, so tests can make it lie: a Content-Length longer or shorter than
// the body, a connection cut part way, a body that stops without closing.
// It records each request's target exactly as it came over the wire.

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sonvela::testing {

struct ScriptedReply {
  int status = 200;
  std::string body;
  const std::string* shared_body = nullptr;         // used instead of `body`, not copied
  long long announced = -1;                         // Content-Length sent; -1: the body's true size
  std::size_t send = static_cast<std::size_t>(-1);  // bytes of the body sent, then closed
  bool stall = false;         // after `send` bytes, keep the connection open, silent
  std::string extra_headers;  // whole lines, each ending in "\r\n"
};

class ScriptedHttpServer {
 public:
  using Script = std::function<ScriptedReply(const std::string& target)>;
  explicit ScriptedHttpServer(Script script);
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  std::string url(const std::string& path) const;
  std::vector<std::string> targets() const;  // request targets in arrival order

 private:
  void accept_loop();
  void answer(int fd);

  Script script_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
  std::vector<int> connections_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace sonvela::testing
