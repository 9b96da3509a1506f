#pragma once
// The HTTP request object web_request sends with: the operations it relies
// on, named as the platform's request object names them. Every operation
// fails silently: a call that cannot be carried out has no effect, and a
// read that has nothing to give returns an empty value (no bytes, the empty
// text, 0). Nothing here throws.

#include <functional>
#include <memory>

#include "text/text.h"
#include "web/transport_error.h"

namespace sonvela::web {

// "SetProxy" setting: send through the proxy server named in the second argument.
inline constexpr int kProxySettingProxy = 2;
// "Option" indices and the values web_request writes to them.
inline constexpr int kOptionSslErrorIgnoreFlags = 4;
inline constexpr int kOptionEnableRedirects = 6;
// SslErrorIgnoreFlags bits: unknown or untrusted certificate authority,
// wrong certificate usage, invalid common name, invalid or expired date.
inline constexpr int kSslIgnoreUnknownCa = 0x0100;
inline constexpr int kSslIgnoreWrongUsage = 0x0200;
inline constexpr int kSslIgnoreCertCnInvalid = 0x1000;
inline constexpr int kSslIgnoreCertDateInvalid = 0x2000;
inline constexpr int kSslIgnoreAll = 0x3300;

class HttpRequestObject {
 public:
  virtual ~HttpRequestObject() = default;

  // Resolve, connect, send and receive timeouts in milliseconds.
  virtual void SetTimeouts(int resolve_ms, int connect_ms, int send_ms, int receive_ms) = 0;
  virtual void SetProxy(int setting, const Text& proxy) = 0;
  // Prepares a request; `async` false means Send blocks until the response is complete.
  virtual void Open(const Text& verb, const Text& url, bool async) = 0;
  // Writes the indexed "Option" property.
  virtual void Option(int index, int value) = 0;
  virtual void SetRequestHeader(const Text& name, const Text& value) = 0;
  virtual void Send(const Text& body) = 0;
  virtual void Send(const Bytes& body) = 0;
  virtual Bytes ResponseBody() = 0;
  virtual Text GetAllResponseHeaders() = 0;
  virtual int Status() = 0;

  // Not one of the platform object's members: why the last Send left no
  // usable response (none when a response came). An object that cannot tell
  // says none.
  virtual TransportError transport_error() const { return TransportError::none; }
};

// Creates a request object; returns nullptr when none can be created.
using RequestObjectFactory = std::function<std::unique_ptr<HttpRequestObject>()>;

}  // namespace sonvela::web
