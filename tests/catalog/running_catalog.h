#pragma once
// The catalog service running in the test process on 127.0.0.1 and a free
// port, stopped when the object goes.

#include "catalog/catalog_service.h"
#include "catalog/library.h"
#include "catalog/live_library.h"

#include <httplib.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace sonvela::catalog::testing {

class RunningCatalog {
 public:
  // Serves `library` (which must outlive this object) as it is.
  explicit RunningCatalog(const Library& library, std::vector<SkippedFile> skipped = {})
      : own_live_(std::make_unique<LiveLibrary>(std::shared_ptr<const Library>(&library, [](const Library*) {}),
                                                LibraryStatus{.skipped = std::move(skipped)})) {
    start(*own_live_);
  }
  // Serves whatever `live` (which must outlive this object) holds at each request.
  explicit RunningCatalog(const LiveLibrary& live) { start(live); }

  void start(const LiveLibrary& live) {
    install_catalog_service(server_, live);
    port_ = bind_catalog_service(server_, "127.0.0.1", 0);
    if (port_ <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~RunningCatalog() {
    server_.stop();
    thread_.join();
  }
  RunningCatalog(const RunningCatalog&) = delete;
  RunningCatalog& operator=(const RunningCatalog&) = delete;

  int port() const { return port_; }
  httplib::Client client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(std::chrono::seconds(5));
    client.set_read_timeout(std::chrono::seconds(10));
    return client;
  }

 private:
  std::unique_ptr<LiveLibrary> own_live_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace sonvela::catalog::testing
