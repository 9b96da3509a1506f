#pragma once
// Deadlines for reading requests. The server multiplexes its connections, so
// a slow client costs a socket and a little memory, not a worker; still, a
// client that trickles its request (a header line every few seconds, a body
// a byte a second) must not hold even that for ever. Each connection gets a
// time by which its next request must have arrived whole; a watch thread
// shuts down the sockets of those that missed it, and the server then closes
// them as it does any connection its peer ended.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace sonvela::catalog {

class ConnectionDeadlines {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ConnectionDeadlines(Clock::duration request_time);
  ~ConnectionDeadlines();
  ConnectionDeadlines(const ConnectionDeadlines&) = delete;
  ConnectionDeadlines& operator=(const ConnectionDeadlines&) = delete;

  // A connection on `socket` opened, or finished an answer: its next request
  // must arrive within the request time.
  void expect_request(int socket);
  // The connection's request has arrived whole: no deadline while it is answered.
  void request_read(int socket);
  // The connection is closed; its socket is no longer watched (and may be reused).
  void forget(int socket);

  // Sockets shut down so far for missing their deadline.
  std::size_t cut_count() const;

 private:
  void watch();

  const Clock::duration request_time_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::size_t cut_ = 0;
  std::unordered_map<int, Clock::time_point> deadlines_;  // socket -> time its request is due
  std::thread watcher_;
};

}  // namespace sonvela::catalog
