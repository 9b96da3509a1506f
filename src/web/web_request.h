#pragma once
// web_request: the client's one HTTP routine. It sends one request through an
// HTTP request object, waits for the whole response and returns its body;
// around the plain request it adds a fixed policy: a verb chosen by index,
// one timeout for every phase (15 s unless told otherwise), an optional proxy
// with Basic credentials, redirects that can be switched off, certificate
// errors that never stop a request, a browser-like default header set, and
// the collection and merging of cookies.
//
// Failures come back as results: empty bytes, status 0, empty texts; a
// caller that needs to say what failed asks for the transport error too.
// The call blocks its thread until the response is complete or a timeout
// ends it, and keeps nothing between calls. A supplied request object keeps
// the timeouts, proxy and options the call set on it and stays the caller's;
// calls sharing one object at the same time are not guarded.

#include <memory>

#include "text/text.h"
#include "web/cookies.h"
#include "web/curl_request_object.h"
#include "web/header_lines.h"
#include "web/http_request_object.h"
#include "web/proxy_credentials.h"
#include "web/transport_error.h"

namespace sonvela::web {

// The verb table: `method` 0..7; any other value counts as 0.
inline constexpr const char* kVerbs[] = {"GET",     "POST",   "HEAD",  "PUT",
                                         "OPTIONS", "DELETE", "TRACE", "CONNECT"};
// Indexes into kVerbs, by name.
enum Method : int {
  kMethodGet,
  kMethodPost,
  kMethodHead,
  kMethodPut,
  kMethodOptions,
  kMethodDelete,
  kMethodTrace,
  kMethodConnect,
};

// Timeout of every phase when none is given, in milliseconds.
inline constexpr int kDefaultTimeoutMs = 15000;

// The parameters of web_request, in order. A parameter left out keeps the
// value given here. Out parameters are pointers: a null pointer leaves the
// value undelivered. `cookies` and `request_object` are pointers also because
// leaving them out differs from passing them empty; `proxy_auth` and
// `auto_merge_cookies` left out are 1 and true, unlike 0 and false. Designated
// initializers read well: web_request({.url = u, .cookies = &jar}).
struct WebRequestParams {
  Text url{};                        // 1: absolute URL; also the default Referer
  int method = kMethodGet;           // 2: index into kVerbs
  Text body_text{};                  // 3: body, used when body_bytes is empty
  Text* cookies = nullptr;           // 4: in/out; null: no Cookie header and no merge
  Text* response_cookies = nullptr;  // 5: out: cookies set by the response
  Text* headers = nullptr;           // 6: in/out: header lines (CR LF); receives the completed text
  Text* response_headers = nullptr;  // 7: out: the response's header lines
  int* status = nullptr;             // 8: out: the response's status code, 0 without a response
  bool no_redirect = false;          // 9: true: redirects are returned, not followed
  Bytes body_bytes{};                // 10: body; sent instead of body_text when not empty
  Text proxy{};                      // 11: proxy server; empty: no proxy setting
  int timeout_seconds = 0;  // 12: -1 keeps the object's timeouts; 1 or more: seconds; else 15 s
  Text proxy_user{};        // 13
  Text proxy_password{};    // 14
  int proxy_auth = 1;       // 15: 1 sends the proxy credentials, anything else does not
  HttpRequestObject* request_object = nullptr;  // 16: the caller's object; null: a new one
  bool auto_merge_cookies = true;               // 17: merge the response's cookies into cookies
  // 18, this system's addition: out: which transport failure left no response
  // (cannot_connect when no request object could be made; too_large also
  // when the cut body and its status are returned); none for a response.
  TransportError* transport_error = nullptr;
};

// Sends the request described by `params` with params.request_object, or with
// an object made by `create_request_object` (nothing is sent and no parameter
// written when it gives none).
Bytes web_request(const WebRequestParams& params,
                  const RequestObjectFactory& create_request_object);

// As above, creating a CurlRequestObject when no request object is supplied.
Bytes web_request(const WebRequestParams& params);

// The common short form: url, method, body_text and the in/out header text,
// every other parameter left out.
Bytes web_request(const Text& url, int method = kMethodGet, const Text& body_text = Text(),
                  Text* headers = nullptr);

// The timeout in milliseconds web_request gives all four phases for
// `timeout_seconds` (not called for -1): that many seconds for 1 or more,
// capped so the milliseconds fit an int; 15000 otherwise.
int request_timeout_ms(int timeout_seconds);

}  // namespace sonvela::web
