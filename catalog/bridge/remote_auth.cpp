#include "catalog/bridge/remote_auth.h"

#include <array>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace sonvela::catalog::bridge {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::size_t kSaltBytes = 8;

std::string hex_of(const unsigned char* bytes, std::size_t size) {
  std::string hex;
  hex.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    hex += kHexDigits[bytes[i] >> 4];
    hex += kHexDigits[bytes[i] & 0xF];
  }
  return hex;
}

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
      escaped += "0123456789ABCDEF"[byte >> 4];
      escaped += "0123456789ABCDEF"[byte & 0xF];
    }
  }
  return escaped;
}

std::string subsonic_token(std::string_view password, std::string_view salt) {
  std::string input;
  input.reserve(password.size() + salt.size());
  input.append(password).append(salt);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_Digest(input.data(), input.size(), digest.data(), &size, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("md5 is not available");
  }
  return hex_of(digest.data(), size);
}

std::string fresh_salt() {
  std::array<unsigned char, kSaltBytes> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("no random bytes for a salt");
  }
  return hex_of(bytes.data(), bytes.size());
}

std::string encoded_password(std::string_view password) {
  return "enc:" + hex_of(reinterpret_cast<const unsigned char*>(password.data()), password.size());
}

std::string credential_query(SignIn way, std::string_view user, std::string_view password) {
  std::string query = "u=" + query_escape(user);
  if (way == SignIn::token) {
    std::string salt = fresh_salt();
    query += "&t=" + subsonic_token(password, salt) + "&s=" + salt;
  } else {
    query += "&p=" + query_escape(encoded_password(password));
  }
  return query;
}

}  // namespace sonvela::catalog::bridge
