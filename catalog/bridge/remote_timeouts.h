#pragma once
// Deadlines for every call to a remote server, so a server that stalls costs
// a bounded wait and never a hung request.

#include <chrono>

namespace sonvela::catalog::bridge {

struct RemoteTimeouts {
  // Making the connection.
  std::chrono::milliseconds connect{5000};
  // A whole API call (search3, lyrics, ping), answer included.
  std::chrono::milliseconds api_call{15000};
  // From asking for a stream or cover to its status line and headers.
  std::chrono::milliseconds first_byte{15000};
  // The longest pause between two pieces of a stream's or cover's body.
  std::chrono::milliseconds stall{30000};
};

}  // namespace sonvela::catalog::bridge
