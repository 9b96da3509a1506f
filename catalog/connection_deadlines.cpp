#include "catalog/connection_deadlines.h"

#include "catalog/catalog_log.h"

#include <sys/socket.h>

#include <vector>

namespace sonvela::catalog {
namespace {

// How often the watch looks; a connection lives at most this much past its deadline.
constexpr auto kWatchInterval = std::chrono::milliseconds(250);

}  // namespace

ConnectionDeadlines::ConnectionDeadlines(Clock::duration request_time)
    : request_time_(request_time), watcher_([this] { watch(); }) {}

ConnectionDeadlines::~ConnectionDeadlines() {
  {
    const std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  watcher_.join();
}

void ConnectionDeadlines::expect_request(int socket) {
  const std::lock_guard guard(lock_);
  deadlines_[socket] = Clock::now() + request_time_;
}

void ConnectionDeadlines::request_read(int socket) {
  const std::lock_guard guard(lock_);
  deadlines_.erase(socket);
}

void ConnectionDeadlines::forget(int socket) {
  const std::lock_guard guard(lock_);
  deadlines_.erase(socket);
}

std::size_t ConnectionDeadlines::cut_count() const {
  const std::lock_guard guard(lock_);
  return cut_;
}

void ConnectionDeadlines::watch() {
  std::unique_lock lock(lock_);
  while (!stopping_) {
    wake_.wait_for(lock, kWatchInterval);
    const auto now = Clock::now();
    std::vector<int> late;
    for (const auto& [socket, due] : deadlines_) {
      if (due <= now) late.push_back(socket);
    }
    // Shut down under the lock: the server reports a closed connection (and
    // only then closes its socket) through forget(), which waits for it, so
    // a socket number is never shut down after it was given to another.
    for (const int socket : late) {
      ::shutdown(socket, SHUT_RDWR);
      deadlines_.erase(socket);
      ++cut_;
    }
    if (!late.empty())
      log_eventf("closed %zu connections whose request did not arrive in time", late.size());
  }
}

}  // namespace sonvela::catalog
