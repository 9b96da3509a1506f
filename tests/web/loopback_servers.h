#pragma once
// Servers on 127.0.0.1 that the wire tests start for themselves.

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sonvela::web::testing {

// A cpp-httplib server on an ephemeral port of 127.0.0.1, run on a thread of
// its own. Register handlers on server() before start().
class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(
      std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>());
  ~LoopbackHttpServer();
  httplib::Server& server() { return *server_; }
  // Binds, starts listening and waits until requests are served.
  void start();
  int port() const { return port_; }
  std::string url(const std::string& path) const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
int refused_port();

// A port on 127.0.0.1 that never completes a connection: its listening
// socket's queue is full and nobody accepts, so new attempts go unanswered,
// as with a host that drops them.
class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  int port() const { return port_; }

 private:
  int listen_fd_ = -1;
  std::vector<int> queued_;
  int port_ = 0;
};

// How a ScriptedServer sends its script and what it does afterwards.
struct ScriptPace {
  int byte_interval_ms = 0;  // 0: all at once; otherwise one byte per interval
  bool close_after = false;  // close the connection after the script instead of keeping it open
};

// Accepts connections one after another, reads each request (head and a
// Content-Length body) and answers with a fixed script of bytes (possibly
// none), then keeps the connection open, silent, until destroyed (or closes
// it, as `pace` says).
class ScriptedServer {
 public:
  explicit ScriptedServer(std::string script, ScriptPace pace = {});
  ~ScriptedServer();
  int port() const { return port_; }
  std::string url(const std::string& path) const;
  int connections() const { return connections_; }
  // Each request as it came in, head and body.
  std::vector<std::string> requests() const;

 private:
  void run();
  void send_script(int fd);
  std::string script_;
  ScriptPace pace_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// A plain HTTP forward proxy: takes requests in absolute form, records their
// heads, passes them on to the origin (without the Proxy-Authorization line)
// and relays the answer. One connection at a time; each ends after one answer.
class LoopbackProxy {
 public:
  LoopbackProxy();
  ~LoopbackProxy();
  int port() const { return port_; }
  std::vector<std::string> received_heads() const;

 private:
  void run();
  void serve(int client);
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

// A freshly made self-signed certificate for 127.0.0.1 and its key.
struct SelfSignedCertificate {
  SelfSignedCertificate();
  ~SelfSignedCertificate();
  SelfSignedCertificate(const SelfSignedCertificate&) = delete;
  SelfSignedCertificate& operator=(const SelfSignedCertificate&) = delete;
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;
};

}  // namespace sonvela::web::testing
