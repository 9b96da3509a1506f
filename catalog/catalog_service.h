#pragma once
// The catalog's HTTP face, on libmicrohttpd (a few threads, each multiplexing
// many connections, so slow or idle clients cost a socket, not a worker):
//   POST (or GET) /music/so/  the search form -> JSON results
//   GET /media/ID             the song file, with byte ranges
//   GET /cover/ID             the song's cover picture (checked and scaled)
//   GET /                     a small home page
//   GET or POST /rest/...     the Subsonic API, when a user and password are set
// or the first three forwarded to a remote Subsonic server (RemoteCatalog).
// Files are reached only through ids of the index; no request names a path,
// and only requests naming a known host are answered.

#include "catalog/command_line.h"
#include "catalog/library.h"
#include "catalog/live_library.h"
#include "catalog/subsonic/subsonic_auth.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace sonvela::catalog {

// Longest search form read; longer ones get a JSON refusal.
inline constexpr std::size_t kMaxFormBytes = 8 << 10;
// Longest request body accepted at all; the rest of a longer one is not read.
inline constexpr std::size_t kMaxRequestBodyBytes = 8 << 20;

struct ServiceSettings {
  std::string host = kDefaultListenHost;
  int port = 0;                              // 0: any free port
  std::vector<std::string> library_folders;  // files are served only from beneath these
  std::vector<std::string> host_names;       // further names a request's Host may carry
  // A request (headers and body) must arrive whole this soon after its
  // connection opened or its previous answer went out; slower ones are cut.
  std::chrono::milliseconds request_time = std::chrono::seconds(10);
  // Connections held at once; 0: as many as the descriptor limit allows
  // with room for the songs being sent. Beyond it a connection gets a 503.
  unsigned max_connections = 0;
  // Who may use the Subsonic routes; without a user they answer 404.
  subsonic::Credentials subsonic;
};

class RemoteCatalog;

class CatalogService {
 public:
  // `live` must outlive the service; each request is answered from the
  // library current when it arrived.
  CatalogService(const LiveLibrary& live, ServiceSettings settings);
  // Serves `library` as it is (it must outlive the service).
  CatalogService(const Library& library, ServiceSettings settings);
  // Serves searches, songs and covers of a remote Subsonic server (`remote`
  // must outlive the service). Each connection has a thread of its own, as
  // an answer may wait for the remote.
  CatalogService(RemoteCatalog& remote, ServiceSettings settings);
  ~CatalogService();  // stops serving
  CatalogService(const CatalogService&) = delete;
  CatalogService& operator=(const CatalogService&) = delete;

  // Listens and serves on the server's own threads; returns the port, or -1
  // with `error` saying why. The port is not shared with other processes (a
  // second catalog on the same port fails instead of splitting the requests).
  int start(std::string* error = nullptr);
  void stop();

 private:
  struct Server;
  std::unique_ptr<LiveLibrary> own_live_;  // when serving a fixed library
  std::unique_ptr<Server> server_;
};

}  // namespace sonvela::catalog
