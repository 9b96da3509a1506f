#pragma once
// A tiny HTTP server on 127.0.0.1 that answers each request with bytes the
// test chooses, then closes the connection or holds it open without a word:
// a remote server that stalls, lies about lengths or answers HTML.

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sonvela::catalog::testing {

struct ScriptedAnswer {
  std::string bytes;  // sent as they are: status line, headers, body
  bool hold = false;  // keep the connection open afterwards, sending nothing
};

class ScriptedServer {
 public:
  // `answer_for` receives each request's head (request line and headers).
  explicit ScriptedServer(std::function<ScriptedAnswer(const std::string& head)> answer_for);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::string url() const;
  // The request lines seen so far, in order.
  std::vector<std::string> request_lines() const;

 private:
  void serve();
  bool read_head(int connection, std::string& head);

  std::function<ScriptedAnswer(const std::string&)> answer_for_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::vector<int> held_;
  mutable std::mutex mutex_;
  std::vector<std::string> request_lines_;
  std::thread thread_;
};

// "HTTP/1.1 STATUS\r\n" + headers + Content-Length of `body` + body, closing.
std::string http_answer(const std::string& status, const std::string& headers,
                        const std::string& body);

}  // namespace sonvela::catalog::testing
