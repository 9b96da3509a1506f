/*
 * Provides loopback test peers that run on their own threads: an httplib wrapper, a raw-socket
 * server that replays a fixed byte script, a forwarding HTTP proxy, a refused port, a port whose
 * accept queue is full, and a self-signed certificate for TLS. The raw-socket servers share the
 * helpers below. These listen on an ephemeral port, accept while polling a stop flag every 10 ms,
 * read a head up to CR LF CR LF, read a Content-Length body and send data in full. Each threaded
 * destructor sets the stop flag and joins before closing the listening socket, so the thread never
 * polls a closed descriptor. Recorded requests sit behind a mutex because tests read them from
 * another thread.
 */
#include "loopback_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace sonvela::web::testing {

namespace {

// A listening TCP socket on 127.0.0.1 with an ephemeral port.
int listen_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname then reads back into addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("bind/listen");
  }
  // The port goes out through the reference in host byte order, and the caller owns the returned
  // descriptor.
  port = ntohs(addr.sin_port);
  return fd;
}

int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // Returns -1 rather than throwing, so the proxy can answer a failed origin connection with 502.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Waits up to `ms` for `fd` to be readable; false on stop or timeout.
bool readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

// Accepts one connection, checking `stop` every 10 ms; -1 once stopped.
int accept_until_stopped(int listen_fd, const std::atomic<bool>& stop) {
  // A failed accept on a readable socket just loops back to polling, so only the stop flag ends
  // the loop.
  while (!stop) {
    if (readable(listen_fd, 10)) {
      const int fd = ::accept(listen_fd, nullptr, nullptr);
      if (fd >= 0) return fd;
    }
  }
  return -1;
}

// Reads up to the end of the request head ("\r\n\r\n"); the head and what
// came after it. Empty head when the peer went away first.
std::string read_head(int fd, std::string& rest) {
  std::string data;
  char buf[4096];
  // Each read waits at most 5 seconds, and the 1 MiB cap bounds how much is gathered while looking
  // for the blank line.
  while (data.find("\r\n\r\n") == std::string::npos && data.size() < (1 << 20)) {
    if (!readable(fd, 5000)) return {};
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return {};
    data.append(buf, static_cast<size_t>(n));
  }
  // The head keeps its closing CR LF CR LF. Bytes read past it belong to the body and go to
  // `rest`.
  const size_t end = data.find("\r\n\r\n") + 4;
  rest = data.substr(end);
  return data.substr(0, end);
}

// The value of the Content-Length line of a request head; 0 without one.
size_t content_length_of(const std::string& head) {
  std::string lower = head;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only a lower-cased copy is searched, so the name matches in any case. The number is parsed
  // from the original head at the same offset, where 17 is the length of "\r\ncontent-length:" and
  // stoul skips the leading space.
  const size_t at = lower.find("\r\ncontent-length:");
  return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
}

// Reads until `body` holds `length` bytes or the peer goes quiet.
void read_body(int fd, std::string& body, size_t length) {
  char buf[4096];
  // Reading starts from what read_head already placed in body, so only the missing bytes are read.
  // It also ends on close, error or 5 seconds of silence.
  while (body.size() < length && readable(fd, 5000)) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    body.append(buf, static_cast<size_t>(n));
  }
}

void send_all(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE in the test process. Any send failure
    // abandons the rest of the data.
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(std::unique_ptr<httplib::Server> server)
    : server_(std::move(server)) {
  // A kept-alive connection may stay open for one idle second, which lets back-to-back requests
  // share it.
  server_->set_keep_alive_timeout(1);
  server_->set_tcp_nodelay(true);  // no Nagle wait between the head and the body of an answer
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // stop() makes listen_after_bind return so the thread can be joined. A server that was never
  // started has no joinable thread.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackHttpServer::start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("httplib bind");
  // The loop below waits until httplib reports running, so a test's first request cannot arrive
  // before the server listens.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Binds a port and closes it at once, so connections to it are refused unless something else binds
// it in the meantime.
int refused_port() {
  int port = 0;
  ::close(listen_loopback(port));
  return port;
}

UnansweredPort::UnansweredPort() {
  listen_fd_ = listen_loopback(port_);
  ::listen(listen_fd_, 0);  // the smallest queue, filled below and never accepted
  // Four non-blocking connects fill the zero-length queue, so a client's later connect to this
  // port is left waiting. Their results are ignored because "in progress" is expected.
  for (int i = 0; i < 4; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);  // in progress or queued
    // The sockets are held until destruction so the queue stays full.
    queued_.push_back(fd);
  }
}

UnansweredPort::~UnansweredPort() {
  for (const int fd : queued_) ::close(fd);
  ::close(listen_fd_);
}

ScriptedServer::ScriptedServer(std::string script, ScriptPace pace)
    : script_(std::move(script)), pace_(pace) {
  // The listening socket exists before the thread starts, so url() is valid and connects can queue
  // before run() reaches accept.
  listen_fd_ = listen_loopback(port_);
  thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
  // accept_until_stopped sees the flag within 10 ms and send_script sees it before each byte. A
  // read already in progress can still wait up to 5 seconds.
  stop_ = true;
  thread_.join();
  ::close(listen_fd_);
}

std::string ScriptedServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void ScriptedServer::run() {
  std::vector<int> held;
  // Serves one connection at a time and one request per connection. It reads the head and body,
  // records them, sends the script, then closes or holds the connection.
  for (int fd; (fd = accept_until_stopped(listen_fd_, stop_)) >= 0;) {
    ++connections_;
    std::string body;
    const std::string head = read_head(fd, body);
    read_body(fd, body, content_length_of(head));
    {
      std::lock_guard lock(mutex_);
      // Stored as raw head plus body so tests can search for exact bytes.
      requests_.push_back(head + body);
    }
    send_script(fd);
    if (pace_.close_after)
      ::close(fd);
    else
      held.push_back(fd);  // stays open and silent
  }
  for (const int fd : held) ::close(fd);
}

void ScriptedServer::send_script(int fd) {
  // A non-positive interval sends the whole script at once. Otherwise each byte is sent alone and
  // followed by a sleep, and stop_ is checked before each byte.
  if (pace_.byte_interval_ms <= 0) {
    send_all(fd, script_);
    return;
  }
  for (const char byte : script_) {
    if (stop_) return;
    send_all(fd, std::string(1, byte));
    std::this_thread::sleep_for(std::chrono::milliseconds(pace_.byte_interval_ms));
  }
}

// Returns a copy taken under the lock, so the caller can read it while run() keeps appending.
std::vector<std::string> ScriptedServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

LoopbackProxy::LoopbackProxy() {
  listen_fd_ = listen_loopback(port_);
  thread_ = std::thread([this] { run(); });
}

LoopbackProxy::~LoopbackProxy() {
  stop_ = true;
  thread_.join();
  ::close(listen_fd_);
}

std::vector<std::string> LoopbackProxy::received_heads() const {
  std::lock_guard lock(mutex_);
  return heads_;
}

void LoopbackProxy::run() {
  // Handles one client at a time, closing each connection after relaying the origin's answer.
  for (int fd; (fd = accept_until_stopped(listen_fd_, stop_)) >= 0;) {
    serve(fd);
    ::close(fd);
  }
}

void LoopbackProxy::serve(int client) {
  std::string body;
  const std::string head = read_head(client, body);
  // A peer that leaves before its head is complete gets no answer and is not recorded.
  if (head.empty()) return;
  {
    std::lock_guard lock(mutex_);
    heads_.push_back(head);
  }
  // Request line: METHOD http://127.0.0.1:PORT/path HTTP/1.1
  const size_t line_end = head.find("\r\n");
  const std::string request_line = head.substr(0, line_end);
  const size_t sp1 = request_line.find(' ');
  const size_t sp2 = request_line.rfind(' ');
  const std::string method = request_line.substr(0, sp1);
  const std::string target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string prefix = "http://127.0.0.1:";
  if (target.compare(0, prefix.size(), prefix) != 0) {
    send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  const size_t path_at = target.find('/', prefix.size());
  const int origin_port = std::stoi(target.substr(prefix.size(), path_at - prefix.size()));
  const std::string path = path_at == std::string::npos ? "/" : target.substr(path_at);

  std::string forwarded = method + " " + path + " HTTP/1.1\r\n";
  size_t pos = line_end + 2;
  // Stopping two bytes short of the end keeps the closing blank line from being taken as a header.
  while (pos < head.size() - 2) {
    const size_t end = head.find("\r\n", pos);
    const std::string line = head.substr(pos, end - pos);
    pos = end + 2;
    std::string lower = line;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Proxy-* lines, credentials among them, and Connection lines are never forwarded.
    // received_heads still keeps them for the tests.
    if (lower.rfind("proxy-", 0) == 0 || lower.rfind("connection:", 0) == 0) continue;
    forwarded += line + "\r\n";
  }
  // Connection: close makes the origin end its answer by closing, which ends the relay loop below.
  forwarded += "Connection: close\r\n\r\n";
  // The body is completed only now, starting from whatever read_head already took past the head.
  read_body(client, body, content_length_of(head));

  const int origin = connect_loopback(origin_port);
  if (origin < 0) {
    send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  send_all(origin, forwarded + body);
  char buf[4096];
  // Relays origin bytes until close, error or 5 seconds of silence, after which run() closes the
  // client.
  while (readable(origin, 5000)) {
    const ssize_t n = ::recv(origin, buf, sizeof buf, 0);
    if (n <= 0) break;
    send_all(client, std::string(buf, static_cast<size_t>(n)));
  }
  ::close(origin);
}

SelfSignedCertificate::SelfSignedCertificate() {
  key = EVP_EC_gen("P-256");
  cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
}

// Frees the certificate and key that the constructor created.
SelfSignedCertificate::~SelfSignedCertificate() {
  X509_free(cert);
  EVP_PKEY_free(key);
}

}  // namespace sonvela::web::testing
