#pragma once
// A host on 127.0.0.1 that accepts every connection, reads what the client
// sends and never answers: the silent cover or media server of the window's
// tests and benchmarks. It notes the connections it accepted and those the
// client gave up on (closed from its end); its own end closes when it goes.

#include <atomic>
#include <string>
#include <thread>

namespace sonvela::app::testing {

class SilentHost {
 public:
  SilentHost();
  ~SilentHost();
  SilentHost(const SilentHost&) = delete;
  SilentHost& operator=(const SilentHost&) = delete;

  std::string url(const std::string& path) const;
  int accepted() const { return accepted_; }
  int closed_by_client() const { return closed_by_client_; }

 private:
  void serve();

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> accepted_{0}, closed_by_client_{0};
  std::thread thread_;
};

}  // namespace sonvela::app::testing
