#include "search/search_failure_message.h"

namespace sonvela::search {

namespace {

// What happened, after "The search service at <host> ".
const char* what_happened(web::TransportError error) {
  switch (error) {
    case web::TransportError::none: return nullptr;
    case web::TransportError::cannot_connect: return "cannot be reached.";
    case web::TransportError::timed_out: return "did not answer in time.";
    case web::TransportError::too_large: return "sent an answer that is too large.";
    case web::TransportError::connection_closed: return "closed the connection.";
    case web::TransportError::unreadable: return "sent an answer that cannot be read.";
  }
  return "cannot be reached.";
}

}  // namespace

Text search_failure_message(const Text& host, web::TransportError error) {
  const char* what = what_happened(error);
  if (what == nullptr) return Text();
  return "The search service at " + host + " " + what;
}

}  // namespace sonvela::search
