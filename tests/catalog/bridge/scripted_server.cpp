#include "scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace sonvela::catalog::testing {
namespace {

constexpr std::size_t kLargestHead = 64 * 1024;

void send_all(int connection, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t count = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) return;
    sent += static_cast<std::size_t>(count);
  }
}

}  // namespace

std::string http_answer(const std::string& status, const std::string& headers,
                        const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

ScriptedServer::ScriptedServer(std::function<ScriptedAnswer(const std::string&)> answer_for)
    : answer_for_(std::move(answer_for)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      pipe(wake_) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer() {
  char stop = 1;
  (void)!write(wake_[1], &stop, 1);
  thread_.join();
  for (int connection : held_) close(connection);
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

std::string ScriptedServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> ScriptedServer::request_lines() const {
  std::lock_guard lock(mutex_);
  return request_lines_;
}

// Reads up to the blank line ending the head; false when told to stop or the
// client went away.
bool ScriptedServer::read_head(int connection, std::string& head) {
  char piece[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kLargestHead) {
    pollfd watched[2] = {{connection, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(watched, 2, -1) < 0) return false;
    if (watched[1].revents) return false;
    ssize_t count = recv(connection, piece, sizeof piece, 0);
    if (count <= 0) return false;
    head.append(piece, static_cast<std::size_t>(count));
  }
  return true;
}

void ScriptedServer::serve() {
  for (;;) {
    pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(watched, 2, -1) < 0 || watched[1].revents) return;
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::string head;
    if (!read_head(connection, head)) {
      close(connection);
      if (watched[1].revents) return;
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      request_lines_.push_back(head.substr(0, head.find("\r\n")));
    }
    ScriptedAnswer answer = answer_for_(head);
    send_all(connection, answer.bytes);
    if (answer.hold) {
      held_.push_back(connection);
    } else {
      shutdown(connection, SHUT_WR);
      close(connection);
    }
  }
}

}  // namespace sonvela::catalog::testing
