#include "web/transport_error.h"

namespace sonvela::web {

const char* transport_error_name(TransportError error) {
  switch (error) {
    case TransportError::none: return "none";
    case TransportError::cannot_connect: return "cannot connect";
    case TransportError::timed_out: return "timed out";
    case TransportError::too_large: return "too large";
    case TransportError::connection_closed: return "connection closed";
    case TransportError::unreadable: return "unreadable answer";
  }
  return "unknown";
}

}  // namespace sonvela::web
