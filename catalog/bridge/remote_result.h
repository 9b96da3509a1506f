#pragma once
// What a call to a remote Subsonic server gives back: a value, or an error that
// says what went wrong in words fit for the log (never a URL, never a
// credential).

#include <optional>
#include <string>
#include <utility>

namespace sonvela::catalog::bridge {

enum class RemoteFailure {
  unreachable,        // no connection (refused, name unknown, reset)
  timed_out,          // connecting, answering or sending stalled past its deadline
  http_status,        // an HTTP status other than the ones the call accepts
  not_subsonic,       // HTML, garbage or JSON that is no Subsonic answer
  refused,            // a Subsonic error answer (see `code`)
  wrong_credentials,  // Subsonic error 40 (or 41/42/43/44: no way to sign in)
  not_found,          // Subsonic error 70
  too_large,          // an API answer past the size an answer may have
  broken_body,        // a body that ended early or did not match its length
};

struct RemoteError {
  RemoteFailure failure = RemoteFailure::unreachable;
  int code = 0;         // the Subsonic error code, or the HTTP status
  std::string message;  // one line, for the log
};

// A value or a RemoteError; `ok()` tells which.
template <class T>
class RemoteResult {
 public:
  RemoteResult(T value) : value_(std::move(value)) {}            // NOLINT: implicit by design
  RemoteResult(RemoteError error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return value_.has_value(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  const RemoteError& error() const { return error_; }

 private:
  std::optional<T> value_;
  RemoteError error_;
};

}  // namespace sonvela::catalog::bridge
