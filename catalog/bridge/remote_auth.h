#pragma once
// The credentials part of a Subsonic request's query. Token sign-in sends
// t = md5(password + s) with a fresh random salt s on every call, so a token
// seen once cannot be replayed with another salt; servers that do not take
// tokens get the password as p=enc:HEX (catalog/subsonic/subsonic_token.h).

#include <string>
#include <string_view>

namespace sonvela::catalog::bridge {

enum class SignIn { token, password };

// Percent-encodes a query value; only RFC 3986's unreserved characters stay.
std::string query_escape(std::string_view value);

// 16 lower-case hex digits from OpenSSL's random generator.
std::string fresh_salt();

// "u=USER&t=TOKEN&s=SALT" or "u=USER&p=enc:HEX", values escaped.
std::string credential_query(SignIn way, std::string_view user, std::string_view password);

}  // namespace sonvela::catalog::bridge
