#include "web/web_request.h"

#include <chrono>
#include <climits>

#include "text/text_rules.h"
#include "web/request_log.h"

namespace sonvela::web {

int request_timeout_ms(int timeout_seconds) {
  if (timeout_seconds < 1) return kDefaultTimeoutMs;
  // Larger values would overflow the milliseconds; they mean "very long" anyway.
  if (timeout_seconds > INT_MAX / 1000) return INT_MAX / 1000 * 1000;
  return timeout_seconds * 1000;
}

Bytes web_request(const WebRequestParams& p, const RequestObjectFactory& create_request_object) {
  const int method = (p.method < 0 || p.method > 7) ? 0 : p.method;
  const Text verb = kVerbs[method];

  std::unique_ptr<HttpRequestObject> created;
  HttpRequestObject* object = p.request_object;
  if (object == nullptr) {
    if (create_request_object) created = create_request_object();
    object = created.get();
    if (object == nullptr) {
      if (p.transport_error) *p.transport_error = TransportError::cannot_connect;
      return Bytes();
    }
  }

  if (p.timeout_seconds != -1) {
    const int ms = request_timeout_ms(p.timeout_seconds);
    object->SetTimeouts(ms, ms, ms, ms);
  }
  if (!p.proxy.empty()) object->SetProxy(kProxySettingProxy, p.proxy);

  object->Open(verb, p.url, false);
  if (wants_proxy_credentials(p.proxy, p.proxy_user, p.proxy_auth))
    object->SetRequestHeader(kProxyAuthorization,
                             proxy_authorization_value(p.proxy_user, p.proxy_password));
  if (p.no_redirect) object->Option(kOptionEnableRedirects, 0);
  object->Option(kOptionSslErrorIgnoreFlags, kSslIgnoreAll);

  const Text headers = complete_headers(p.headers ? *p.headers : Text(), p.url, method);
  if (p.headers) *p.headers = headers;

  if (p.cookies) object->SetRequestHeader("Cookie", *p.cookies);
  for (const std::string_view piece : text::split_text(headers.view(), "\r\n")) {
    if (piece.empty()) continue;
    const Text line(piece);
    object->SetRequestHeader(header_name(line), header_value(line));
  }

  log_request_sent(verb.view(), p.url.view());
  const auto sent = std::chrono::steady_clock::now();
  if (!p.body_bytes.empty())
    object->Send(p.body_bytes);
  else
    object->Send(p.body_text);

  Bytes body = object->ResponseBody();
  const Text response_headers = object->GetAllResponseHeaders();
  if (p.response_headers) *p.response_headers = response_headers;
  const int status = object->Status();
  if (p.status) *p.status = status;
  const TransportError error = object->transport_error();
  if (p.transport_error) *p.transport_error = error;
  log_request_outcome(
      verb.view(), p.url.view(), status, body.size(), error,
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
          .count());

  Text response_cookies = collect_response_cookies(response_headers);
  if (p.auto_merge_cookies && p.cookies)
    response_cookies = merge_cookies(*p.cookies, response_cookies);
  if (p.response_cookies) *p.response_cookies = response_cookies;
  return body;
}

Bytes web_request(const WebRequestParams& params) {
  return web_request(params, &create_curl_request_object);
}

Bytes web_request(const Text& url, int method, const Text& body_text, Text* headers) {
  WebRequestParams params;
  params.url = url;
  params.method = method;
  params.body_text = body_text;
  params.headers = headers;
  return web_request(params);
}

}  // namespace sonvela::web
