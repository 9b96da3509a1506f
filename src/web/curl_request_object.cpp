#include "web/curl_request_object.h"

#include "web/curl_library.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sonvela::web {

namespace {

CURL* easy(void* handle) { return static_cast<CURL*>(handle); }

// Frees a header list when the request is done with it.
struct SlistDeleter {
  void operator()(curl_slist* list) const { libcurl().slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// nullptr when libcurl cannot allocate; a partial list is freed.
Slist make_slist(const std::vector<std::string>& lines, bool& ok) {
  curl_slist* list = nullptr;
  for (const auto& line : lines) {
    curl_slist* grown = libcurl().slist_append(list, line.c_str());
    if (grown == nullptr) {
      libcurl().slist_free_all(list);
      ok = false;
      return Slist();
    }
    list = grown;
  }
  return Slist(list);
}

long clamp_long(long long v) {
  return static_cast<long>(std::clamp<long long>(v, 0, 0x7fffffffLL));
}

// Which failure left a transfer without a usable response.
TransportError transport_error_of(CURLcode result) {
  switch (result) {
    case CURLE_OK: return TransportError::none;
    case CURLE_OPERATION_TIMEDOUT: return TransportError::timed_out;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION: return TransportError::cannot_connect;
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: return TransportError::connection_closed;
    default: return TransportError::unreadable;
  }
}

}  // namespace

struct CurlCallbacks {
  static size_t on_body(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<CurlRequestObject*>(self_ptr);
    Bytes& body = self->body_;
    if (body.capacity() == 0) {
      // The announced length saves regrowing a large body; it is only a hint.
      curl_off_t announced = -1;
      libcurl().easy_getinfo(easy(self->handle_), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      if (announced > 0)
        body.reserve(static_cast<size_t>(
            std::min<curl_off_t>(announced, static_cast<curl_off_t>(self->max_body_))));
    }
    const size_t length = size * count;
    const size_t room = self->max_body_ - body.size();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    if (length > room) {
      // Keep what fits and end the transfer: memory stays bounded whatever the server sends.
      body.insert(body.end(), bytes, bytes + room);
      self->body_cut_ = true;
      return 0;
    }
    body.insert(body.end(), bytes, bytes + length);
    return length;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<CurlRequestObject*>(self_ptr);
    self->response_headers_.add(std::string_view(data, size * count));
    return size * count;
  }

  // Ends a transfer that has sent no byte for longer than the send timeout
  // while the body goes out, or that has waited longer than the receive
  // timeout for the whole response once the request is out.
  static int on_progress(void* self_ptr, curl_off_t, curl_off_t, curl_off_t ul_total,
                         curl_off_t ul_now) {
    auto* self = static_cast<CurlRequestObject*>(self_ptr);
    const auto now = std::chrono::steady_clock::now();
    curl_off_t pretransfer = 0;
    libcurl().easy_getinfo(easy(self->handle_), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    // Until the request is on its way the connect timeout is the one that counts.
    if (pretransfer == 0) {
      self->last_progress_ = now;
      return 0;
    }
    if (ul_total > 0 && ul_now < ul_total) {
      if (ul_now != self->seen_ul_) {
        self->seen_ul_ = ul_now;
        self->last_progress_ = now;
        return 0;
      }
      return self->past(self->last_progress_, self->send_ms_, now);
    }
    if (!self->receiving_) {
      self->receiving_ = true;
      self->receive_started_ = now;
    }
    return self->past(self->receive_started_, self->receive_ms_, now);
  }
};

std::unique_ptr<CurlRequestObject> CurlRequestObject::create() {
  if (!load_libcurl()) return nullptr;
  CURL* handle = libcurl().easy_init();
  if (handle == nullptr) return nullptr;
  return std::unique_ptr<CurlRequestObject>(new CurlRequestObject(handle));
}

std::unique_ptr<HttpRequestObject> create_curl_request_object() {
  return CurlRequestObject::create();
}

CurlRequestObject::~CurlRequestObject() { libcurl().easy_cleanup(easy(handle_)); }

void CurlRequestObject::SetTimeouts(int resolve_ms, int connect_ms, int send_ms, int receive_ms) {
  // -1 and 0 both mean "no limit"; anything below -1 is refused.
  if (std::min({resolve_ms, connect_ms, send_ms, receive_ms}) < -1) return;
  resolve_ms_ = resolve_ms;
  connect_ms_ = connect_ms;
  send_ms_ = send_ms;
  receive_ms_ = receive_ms;
}

void CurlRequestObject::SetProxy(int setting, const Text& proxy) {
  if (setting == kProxySettingProxy) {
    use_proxy_ = !proxy.empty();
    proxy_ = proxy.str();
  } else if (setting == 0 || setting == 1) {  // default and direct: no proxy
    use_proxy_ = false;
    proxy_.clear();
  }
}

void CurlRequestObject::Open(const Text& verb, const Text& url, bool async) {
  opened_ = false;
  headers_.clear();
  clear_response();
  transport_error_ = TransportError::cannot_connect;  // until a Send gets a response
  // The verb goes into the request line as it is, so it must be a token.
  if (async || !is_header_token(verb.view())) return;
  verb_ = verb.str();
  url_ = url.str();
  opened_ = true;
}

void CurlRequestObject::Option(int index, int value) {
  if (index == kOptionEnableRedirects)
    follow_redirects_ = value != 0;
  else if (index == kOptionSslErrorIgnoreFlags)
    ssl_ignore_flags_ = value;
}

void CurlRequestObject::SetRequestHeader(const Text& name, const Text& value) {
  if (opened_) headers_.set(name, value);
}

void CurlRequestObject::Send(const Text& body) { send_body(body.data(), body.size()); }

void CurlRequestObject::Send(const Bytes& body) {
  send_body(reinterpret_cast<const char*>(body.data()), body.size());
}

Bytes CurlRequestObject::ResponseBody() { return body_; }

Text CurlRequestObject::GetAllResponseHeaders() { return response_headers_.text(); }

int CurlRequestObject::Status() { return status_; }

int CurlRequestObject::past(std::chrono::steady_clock::time_point since, int limit_ms,
                            std::chrono::steady_clock::time_point now) {
  if (limit_ms <= 0 || now - since < std::chrono::milliseconds(limit_ms)) return 0;
  timed_out_ = true;
  return 1;  // ends the transfer
}

void CurlRequestObject::clear_response() {
  Bytes().swap(body_);
  body_cut_ = false;
  response_headers_.clear();
  status_ = 0;
}

void CurlRequestObject::send_body(const char* data, std::size_t size) {
  if (!opened_) {
    transport_error_ = TransportError::cannot_connect;  // nothing could be sent
    return;
  }
  opened_ = false;  // one Send per Open
  clear_response();
  request_body_.assign(data, size);

  const WireHeaders::Lines lines = headers_.lines();
  bool lists_ok = true;
  const Slist server_list = make_slist(lines.server, lists_ok);
  const Slist proxy_list = make_slist(lines.proxy, lists_ok);
  if (!lists_ok) {
    transport_error_ = TransportError::cannot_connect;
    return;
  }
  apply_options(lines, server_list.get(), proxy_list.get());

  seen_ul_ = 0;
  timed_out_ = false;
  receiving_ = false;
  last_progress_ = std::chrono::steady_clock::now();
  const CURLcode result = libcurl().easy_perform(easy(handle_));

  transport_error_ = body_cut_    ? TransportError::too_large
                     : timed_out_ ? TransportError::timed_out
                                  : transport_error_of(result);
  curl_off_t pretransfer = 0;
  libcurl().easy_getinfo(easy(handle_), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  // The request went out, so the server was reached: what it sent back was
  // no HTTP answer (libcurl reports one without a status line as an
  // unsupported protocol).
  if (transport_error_ == TransportError::cannot_connect && pretransfer > 0)
    transport_error_ = TransportError::unreadable;
  if (result == CURLE_OK || body_cut_) {
    long code = 0;
    libcurl().easy_getinfo(easy(handle_), CURLINFO_RESPONSE_CODE, &code);
    status_ = static_cast<int>(code);
  } else {
    clear_response();  // no complete response: nothing to read back
  }
  std::string().swap(request_body_);
}

void CurlRequestObject::apply_options(const WireHeaders::Lines& lines, void* server_list,
                                      void* proxy_list) {
  CURL* h = easy(handle_);
  // Start from libcurl's defaults; open connections and caches stay.
  libcurl().easy_reset(h);
  libcurl().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  libcurl().easy_setopt(h, CURLOPT_URL, url_.c_str());
  libcurl().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  libcurl().easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  libcurl().easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  libcurl().easy_setopt(h, CURLOPT_FOLLOWLOCATION, follow_redirects_ ? 1L : 0L);
  libcurl().easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));

  const bool has_body = !request_body_.empty();
  if (verb_ == "HEAD") {
    libcurl().easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (verb_ == "POST" || verb_ == "PUT" || has_body) {
    libcurl().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                          static_cast<curl_off_t>(request_body_.size()));
    libcurl().easy_setopt(h, CURLOPT_POSTFIELDS, request_body_.data());
    if (verb_ != "POST") libcurl().easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb_.c_str());
  } else if (verb_ != "GET") {
    libcurl().easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb_.c_str());
  }

  libcurl().easy_setopt(h, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
  libcurl().easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(server_list));
  libcurl().easy_setopt(h, CURLOPT_PROXYHEADER, static_cast<curl_slist*>(proxy_list));
  if (lines.has_accept_encoding)
    libcurl().easy_setopt(h, CURLOPT_ACCEPT_ENCODING, lines.accept_encoding.c_str());

  // An empty proxy and no-proxy list keep the environment's variables out.
  libcurl().easy_setopt(h, CURLOPT_PROXY, use_proxy_ ? proxy_.c_str() : "");
  libcurl().easy_setopt(h, CURLOPT_NOPROXY, "");
  libcurl().easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  // libcurl's connect timeout covers the name lookup too: the phase gets
  // the longer of the two limits, not their sum, so a 15 s request gives up
  // on an unreachable host within 15 s.
  if (connect_ms_ > 0)
    libcurl().easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                          clamp_long(std::max(connect_ms_, resolve_ms_)));
  // The progress watch below runs about once a second while nothing moves;
  // this cap ends a request whose phases together ran out on time. A
  // caller's deadline for the whole request replaces it.
  if (total_timeout_.count() > 0) {
    libcurl().easy_setopt(h, CURLOPT_TIMEOUT_MS,
                          clamp_long(static_cast<long long>(total_timeout_.count())));
  } else if (connect_ms_ > 0 && send_ms_ > 0 && receive_ms_ > 0) {
    libcurl().easy_setopt(h, CURLOPT_TIMEOUT_MS,
                          clamp_long(static_cast<long long>(std::max(connect_ms_, resolve_ms_)) +
                                     send_ms_ + receive_ms_));
  }
  libcurl().easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  libcurl().easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CurlCallbacks::on_progress);
  libcurl().easy_setopt(h, CURLOPT_XFERINFODATA, this);

  if (ssl_ignore_flags_ &
      (kSslIgnoreUnknownCa | kSslIgnoreWrongUsage | kSslIgnoreCertDateInvalid)) {
    libcurl().easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    libcurl().easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYPEER, 0L);
  }
  if (ssl_ignore_flags_ & kSslIgnoreCertCnInvalid) {
    libcurl().easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    libcurl().easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYHOST, 0L);
  }

  libcurl().easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlCallbacks::on_body);
  libcurl().easy_setopt(h, CURLOPT_WRITEDATA, this);
  libcurl().easy_setopt(h, CURLOPT_HEADERFUNCTION, &CurlCallbacks::on_header);
  libcurl().easy_setopt(h, CURLOPT_HEADERDATA, this);
}

}  // namespace sonvela::web
