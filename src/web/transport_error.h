#pragma once
// Why a request got no usable response, told apart so a caller can say what
// happened: web_request's result alone (empty bytes, status 0) cannot.

namespace sonvela::web {

enum class TransportError {
  none,            // a response came (whatever its status)
  cannot_connect,  // no connection: refused, unreachable, unresolved, or a URL that names no server
  timed_out,       // a phase took longer than its timeout
  too_large,       // the body went past the size cap; its first part is kept
  connection_closed,  // the server closed or reset the connection before the response was whole
  unreadable,         // an answer that is not HTTP, cannot be decoded or redirects without end
};

// A short lower-case name for the diagnostic log ("timed out").
const char* transport_error_name(TransportError error);

}  // namespace sonvela::web
