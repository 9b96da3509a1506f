/*
 * Builds the credentials part of a request query. query_escape percent-encodes values byte by
 * byte, fresh_salt draws random bytes as hex, and credential_query joins the user with either a
 * salted token or the encoded password.
 */
#include "catalog/bridge/remote_auth.h"

#include "catalog/hex_text.h"
#include "catalog/subsonic/subsonic_token.h"

#include <array>
#include <stdexcept>

#include <openssl/rand.h>

namespace sonvela::catalog::bridge {
namespace {

// 8 random bytes give the 16 hex digits of a salt.
constexpr std::size_t kSaltBytes = 8;

bool is_unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string query_escape(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (char c : value) {
    if (is_unreserved(c)) {
      escaped += c;
    } else {
      auto byte = static_cast<unsigned char>(c);
      escaped += '%';
      // High nibble, then low nibble, in upper-case hex: a space (0x20) becomes %20 and the byte
      // 0xC3 becomes %C3.
      escaped += "0123456789ABCDEF"[byte >> 4];
      escaped += "0123456789ABCDEF"[byte & 0xF];
    }
  }
  return escaped;
}

std::string fresh_salt() {
  std::array<unsigned char, kSaltBytes> bytes{};
  // A failed draw throws rather than returning a salt built from unfilled bytes.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("no random bytes for a salt");
  }
  return hex_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string credential_query(SignIn way, std::string_view user, std::string_view password) {
  std::string query = "u=" + query_escape(user);
  if (way == SignIn::token) {
    std::string salt = fresh_salt();
    query += "&t=" + subsonic::subsonic_token(password, salt) + "&s=" + salt;
  } else {
    query += "&p=" + query_escape(subsonic::encoded_password(password));
  }
  return query;
}

}  // namespace sonvela::catalog::bridge
