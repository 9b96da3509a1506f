#pragma once
// The diagnostic log's lines for one web request: what was sent and what
// came of it. A line names the verb and the address without its user
// information, query or fragment; it never carries a header, a cookie, a
// password or a body.

#include <cstddef>
#include <string>
#include <string_view>

#include "web/transport_error.h"

namespace sonvela::web {

// `url` without "user:password@", "?query" and "#fragment".
std::string loggable_url(std::string_view url);

void log_request_sent(std::string_view verb, std::string_view url);

// status 0 and an error other than none: the transport failure; otherwise
// the status and the body's size (too_large marks a body cut at the cap).
void log_request_outcome(std::string_view verb, std::string_view url, int status,
                         std::size_t body_bytes, TransportError error, long long elapsed_ms);

}  // namespace sonvela::web
