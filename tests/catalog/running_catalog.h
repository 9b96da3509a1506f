#pragma once
// The catalog service running in the test process on 127.0.0.1 and a free
// port, stopped when the object goes. Requests are made with cpp-httplib's
// client.

#include "catalog/catalog_service.h"
#include "catalog/library.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonvela::catalog::testing {

// Every folder of `library`, as the top folders files may be served from.
inline std::vector<std::string> folders_of(const Library& library) {
  std::vector<std::string> paths;
  for (const Folder& folder : library.folders()) paths.push_back(folder.path);
  return paths;
}

class RunningCatalog {
 public:
  explicit RunningCatalog(const Library& library, std::size_t skipped = 0)
      : RunningCatalog(library, settings_for(library, skipped)) {}
  RunningCatalog(const Library& library, ServiceSettings settings)
      : service_(library, std::move(settings)) {
    std::string error;
    port_ = service_.start(&error);
    if (port_ <= 0) throw std::runtime_error("cannot serve on 127.0.0.1: " + error);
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

  static ServiceSettings settings_for(const Library& library, std::size_t skipped) {
    ServiceSettings settings;
    settings.host = "127.0.0.1";
    settings.library_folders = folders_of(library);
    settings.skipped = skipped;
    return settings;
  }

 private:
  CatalogService service_;
  int port_ = 0;
};

}  // namespace sonvela::catalog::testing
