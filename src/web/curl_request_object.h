#pragma once
// An HTTP request object on a libcurl easy handle. The handle lives as long
// as the object, so a caller that keeps one object for several requests also
// keeps libcurl's open connections (keep-alive), DNS and TLS session caches.
//
// What it does on the wire:
//  - only http and https URLs, also after redirects; HTTP/1.1, so response
//    header names keep the server's spelling;
//  - redirects are followed (at most 10) until "Option" 6 is set to 0;
//  - "Option" 4 turns off the certificate checks its flags name;
//  - the longer of the resolve and connect timeouts bounds the time to
//    connect (name lookup included); the send timeout bounds a stall while
//    the body goes out (no byte sent for that long); the receive timeout
//    bounds the whole wait for the response once the request is out, so a
//    server that drips a byte now and then cannot hold the caller; all
//    three together also cap the whole request;
//  - the real length of the body is sent, whatever a Content-Length header
//    says; an Accept-Encoding header makes libcurl ask for those encodings
//    and decode them, so the body read back is always the plain one;
//  - a header whose name is not a token or whose value holds CR or LF is
//    refused, a header set twice keeps the last value, Proxy-Authorization
//    reaches the proxy only;
//  - a response body is kept up to kMaxBodyBytes: beyond that the request is
//    ended and the first kMaxBodyBytes stay, with the server's status and
//    headers, so a hostile server cannot make it hold unbounded memory;
//  - a request that ends in any other failure (no connection, a timeout, a
//    response cut short) leaves no response: no body, no headers, status 0;
//  - transport_error() tells which failure it was (too_large for a cut body);
//  - no proxy unless one is set: the environment's proxy variables are ignored.
// "Open" with async true is not supported and opens nothing.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "web/http_request_object.h"
#include "web/response_header_lines.h"
#include "web/wire_headers.h"

namespace sonvela::web {

class CurlRequestObject final : public HttpRequestObject {
 public:
  static constexpr std::size_t kMaxBodyBytes = std::size_t{64} << 20;
  static constexpr int kMaxRedirects = 10;

  // nullptr when libcurl cannot make a handle.
  static std::unique_ptr<CurlRequestObject> create();
  ~CurlRequestObject() override;

  // A smaller cap on the kept body, for callers that know what they expect
  // (a cover picture); at most kMaxBodyBytes.
  void set_max_body_bytes(std::size_t limit) { max_body_ = std::min(limit, kMaxBodyBytes); }
  std::size_t max_body_bytes() const { return max_body_; }
  // A deadline for each whole request, every phase and every byte of the
  // body together (0: none, the default), for callers that must have an
  // answer by then whatever the server does (a cover picture).
  void set_total_timeout(std::chrono::milliseconds limit) { total_timeout_ = limit; }
  CurlRequestObject(const CurlRequestObject&) = delete;
  CurlRequestObject& operator=(const CurlRequestObject&) = delete;

  void SetTimeouts(int resolve_ms, int connect_ms, int send_ms, int receive_ms) override;
  void SetProxy(int setting, const Text& proxy) override;
  void Open(const Text& verb, const Text& url, bool async) override;
  void Option(int index, int value) override;
  void SetRequestHeader(const Text& name, const Text& value) override;
  void Send(const Text& body) override;
  void Send(const Bytes& body) override;
  Bytes ResponseBody() override;
  Text GetAllResponseHeaders() override;
  int Status() override;
  TransportError transport_error() const override { return transport_error_; }

 private:
  explicit CurlRequestObject(void* handle) : handle_(handle) {}
  void send_body(const char* data, std::size_t size);
  void clear_response();
  // 1 (end the transfer) once `limit_ms` has passed since `since`; 0 otherwise.
  int past(std::chrono::steady_clock::time_point since, int limit_ms,
           std::chrono::steady_clock::time_point now);
  void apply_options(const WireHeaders::Lines& lines, void* server_list, void* proxy_list);

  // libcurl's callbacks, defined with libcurl's own types next to the code.
  friend struct CurlCallbacks;

  void* handle_;  // CURL*
  std::size_t max_body_ = kMaxBodyBytes;
  std::chrono::milliseconds total_timeout_{0};

  // Settings that outlive a request, as on the platform's object.
  // Timeouts in milliseconds; 0 or less: no limit of ours.
  int resolve_ms_ = 0;
  int connect_ms_ = 60000;
  int send_ms_ = 30000;
  int receive_ms_ = 30000;
  bool use_proxy_ = false;
  std::string proxy_;
  bool follow_redirects_ = true;
  int ssl_ignore_flags_ = 0;

  // The opened request.
  bool opened_ = false;
  std::string verb_;
  std::string url_;
  WireHeaders headers_;
  std::string request_body_;

  // The response.
  Bytes body_;
  bool body_cut_ = false;
  ResponseHeaderLines response_headers_;
  int status_ = 0;
  TransportError transport_error_ = TransportError::none;

  // Stall watch during a transfer.
  long long seen_ul_ = 0;
  bool timed_out_ = false;  // the progress watch ended the transfer
  bool receiving_ = false;  // the request is out; the receive deadline runs
  std::chrono::steady_clock::time_point last_progress_;
  std::chrono::steady_clock::time_point receive_started_;
};

// A RequestObjectFactory that makes a CurlRequestObject.
std::unique_ptr<HttpRequestObject> create_curl_request_object();

}  // namespace sonvela::web
