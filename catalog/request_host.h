#pragma once
// Which Host a request may name. A web page can make a browser send requests
// here under its own name (DNS rebinding) and read the answers, so only
// requests for a name the catalog knows are answered: "localhost", the
// address the request came in on, the address it listens on, and the names
// given with --host-name. The links in an answer are built on that checked
// name, never on an unchecked header.

#include <sys/socket.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonvela::catalog {

class RequestHost {
 public:
  // `listen_host`: the address given with --listen; `names`: --host-name values.
  RequestHost(std::string listen_host, std::vector<std::string> names);

  // "http://host[:port]" for a request with `host_header` (nullopt when it
  // sent none, as HTTP/1.0 may) that arrived at `local` (the connection's own
  // address); nullopt when the name is refused.
  std::optional<std::string> base_url(std::optional<std::string_view> host_header,
                                      const sockaddr_storage& local) const;

 private:
  std::vector<std::string> names_;  // lower case, without a final dot
};

// True when `name` can be given with --host-name: a DNS name or an address.
bool is_valid_host_name(std::string_view name);

}  // namespace sonvela::catalog
