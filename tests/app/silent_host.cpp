#include "silent_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace sonvela::app::testing {

SilentHost::SilentHost() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      ::pipe(wake_) != 0)
    throw std::runtime_error("no loopback port for the silent host");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

SilentHost::~SilentHost() {
  const char stop = 0;
  (void)!::write(wake_[1], &stop, 1);
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string SilentHost::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void SilentHost::serve() {
  std::vector<pollfd> watched = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
  char buffer[4096];
  for (;;) {
    if (::poll(watched.data(), watched.size(), -1) < 0) continue;
    if (watched[0].revents != 0) break;
    if (watched[1].revents & POLLIN) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) {
        watched.push_back({connection, POLLIN, 0});
        ++accepted_;
      }
    }
    for (std::size_t i = 2; i < watched.size();) {
      if (watched[i].revents != 0 && ::recv(watched[i].fd, buffer, sizeof buffer, 0) <= 0) {
        ::close(watched[i].fd);
        watched.erase(watched.begin() + static_cast<long>(i));
        ++closed_by_client_;
      } else {
        watched[i].revents = 0;
        ++i;
      }
    }
  }
  for (std::size_t i = 2; i < watched.size(); ++i) ::close(watched[i].fd);
}

}  // namespace sonvela::app::testing
