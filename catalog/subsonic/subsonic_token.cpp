/*
 * Builds and reads the forms in which a Subsonic password travels: the token, as the hexadecimal
 * MD5 of the password followed by the salt, and the "enc:" form, in both directions.
 */
#include "catalog/subsonic/subsonic_token.h"

#include "catalog/hex_text.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace sonvela::catalog::subsonic {

std::string subsonic_token(std::string_view password, std::string_view salt) {
  std::string input;
  input.reserve(password.size() + salt.size());
  input.append(password).append(salt);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  // A failed digest throws instead of returning an empty token.
  if (EVP_Digest(input.data(), input.size(), digest.data(), &size, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("md5 is not available");
  }
  return hex_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), size));
}

std::string encoded_password(std::string_view password) {
  return std::string(kEncodedPasswordPrefix) + hex_encode(password);
}

std::optional<std::string> decoded_password(std::string_view given) {
  // A value without the prefix is taken as the plain password and never fails; only the
  // hexadecimal part can.
  if (!given.starts_with(kEncodedPasswordPrefix)) return std::string(given);
  return hex_decode(given.substr(kEncodedPasswordPrefix.size()));
}

}  // namespace sonvela::catalog::subsonic
