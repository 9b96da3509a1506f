#include "web/request_log.h"

#include "platform/diagnostic_log.h"

namespace sonvela::web {

std::string loggable_url(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const std::size_t scheme_end = url.find("://");
  const std::size_t authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const std::size_t path = url.find('/', authority);
  const std::size_t at = url.substr(0, path).rfind('@');
  if (at == std::string_view::npos || at < authority) return std::string(url);
  return std::string(url.substr(0, authority)) + std::string(url.substr(at + 1));
}

void log_request_sent(std::string_view verb, std::string_view url) {
  if (!platform::diagnostic_log_enabled()) return;
  platform::log_eventf("web request: %.*s %s", static_cast<int>(verb.size()), verb.data(),
                       loggable_url(url).c_str());
}

void log_request_outcome(std::string_view verb, std::string_view url, int status,
                         std::size_t body_bytes, TransportError error, long long elapsed_ms) {
  if (!platform::diagnostic_log_enabled()) return;
  const std::string where = loggable_url(url);
  const int verb_size = static_cast<int>(verb.size());
  if (status == 0 && error != TransportError::none) {
    platform::log_eventf("web response: %.*s %s failed (%s) after %lld ms", verb_size, verb.data(),
                         where.c_str(), transport_error_name(error), elapsed_ms);
    return;
  }
  platform::log_eventf("web response: %.*s %s status %d, %zu bytes%s, %lld ms", verb_size,
                       verb.data(), where.c_str(), status, body_bytes,
                       error == TransportError::too_large ? " (cut: too large)" : "", elapsed_ms);
}

}  // namespace sonvela::web
