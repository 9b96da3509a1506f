#pragma once
// The catalog service running in the test process on 127.0.0.1 and a free
// port, stopped when the object goes. Requests are made with cpp-httplib's
// client.

#include "catalog/catalog_service.h"
#include "catalog/library.h"
#include "catalog/live_library.h"

#include <httplib.h>

#include <chrono>
#include <memory>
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

// A status naming only the files left out.
inline LibraryStatus skipped_status(std::vector<SkippedFile> skipped) {
  LibraryStatus status;
  status.skipped = std::move(skipped);
  return status;
}

class RunningCatalog {
 public:
  // Serves `library` (which must outlive this object) as it is, with the
  // files left out that the home page names.
  explicit RunningCatalog(const Library& library, std::vector<SkippedFile> skipped = {})
      : RunningCatalog(library, settings_for(library), std::move(skipped)) {}
  RunningCatalog(const Library& library, ServiceSettings settings,
                 std::vector<SkippedFile> skipped = {})
      : own_live_(std::make_unique<LiveLibrary>(
            std::shared_ptr<const Library>(&library, [](const Library*) {}),
            skipped_status(std::move(skipped)))),
        service_(*own_live_, std::move(settings)) {
    start();
  }
  // Serves whatever `live` (which must outlive this object) holds at each request.
  RunningCatalog(const LiveLibrary& live, ServiceSettings settings)
      : service_(live, std::move(settings)) {
    start();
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

  static ServiceSettings settings_for(const Library& library) {
    ServiceSettings settings;
    settings.host = "127.0.0.1";
    settings.library_folders = folders_of(library);
    return settings;
  }

 private:
  void start() {
    std::string error;
    port_ = service_.start(&error);
    if (port_ <= 0) throw std::runtime_error("cannot serve on 127.0.0.1: " + error);
  }

  std::unique_ptr<LiveLibrary> own_live_;
  CatalogService service_;
  int port_ = 0;
};

}  // namespace sonvela::catalog::testing
