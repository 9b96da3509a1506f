#pragma once
// The catalog's HTTP face on cpp-httplib:
//   POST (or GET) /music/so/  the search form -> JSON results
//   GET /media/ID             the song file, with byte ranges
//   GET /cover/ID             the song's cover picture
//   GET /                     a small home page
// Files are reached only through ids of the index; no request names a path.

#include "catalog/live_library.h"

#include <httplib.h>

#include <cstddef>
#include <string>

namespace sonvela::catalog {

// Largest request body read; a 1 MB keyword still gets a JSON refusal.
inline constexpr std::size_t kMaxRequestBodyBytes = 8 << 20;

// Routes and settings for serving `live` (which must outlive `server`). Each
// request works on the library current when it arrived.
void install_catalog_service(httplib::Server& server, const LiveLibrary& live);

// Binds `server` to host:port (port 0: any free port) and returns the port,
// or -1. Unlike the server's own binding, the port is not shared with other
// processes (a second catalog on the same port fails instead of splitting
// the requests), and the accept queue is long enough for a burst of clients.
int bind_catalog_service(httplib::Server& server, const std::string& host, int port);

}  // namespace sonvela::catalog
