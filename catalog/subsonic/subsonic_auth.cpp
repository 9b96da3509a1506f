/*
 * Checks a request's Subsonic credentials against the configured user and password, and reads that
 * password from a file. check_credentials finds u, t, s and p through param, uses the token and
 * salt pair when either is present, and otherwise decodes p. Each secret is then compared through
 * same_secret, which hashes both sides and compares the digests with CRYPTO_memcmp.
 */
#include "catalog/subsonic/subsonic_auth.h"

#include "catalog/subsonic/subsonic_token.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <fstream>

namespace sonvela::catalog::subsonic {
namespace {

using Digest = std::array<unsigned char, EVP_MAX_MD_SIZE>;

// Names and passwords are compared through their SHA-256 digests, so the
// comparison neither stops early nor depends on the guess's length.
Digest sha256(std::string_view text) {
  Digest digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

bool same_secret(std::string_view given, std::string_view expected) {
  const Digest a = sha256(given);
  const Digest b = sha256(expected);
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Lowers ASCII letters only, so a client's upper-case hex token such as "AB12" still matches the
// lower-case "ab12" that subsonic_token produces.
std::string lower_case(std::string_view text) {
  std::string lower(text);
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return lower;
}

}  // namespace

// Only the first match counts, so a repeated key is ignored; the view points into params and is
// valid only while params lives.
std::optional<std::string_view> param(const std::vector<FormField>& params, std::string_view name) {
  for (const auto& [key, value] : params) {
    if (key == name) return std::string_view(value);
  }
  return std::nullopt;
}

AuthCheck check_credentials(const std::vector<FormField>& params, const Credentials& expected) {
  const auto user = param(params, "u");
  if (!user) return {AuthResult::missing, "u"};
  const auto token = param(params, "t");
  const auto salt = param(params, "s");
  const auto password = param(params, "p");
  bool matches = false;
  // A token or a salt on its own selects token checking even when p is also given: t and p without
  // s reports "s" missing.
  if (token || salt) {
    if (!token) return {AuthResult::missing, "t"};
    if (!salt) return {AuthResult::missing, "s"};
    matches = same_secret(lower_case(*token), subsonic_token(expected.password, *salt));
  } else if (password) {
    // Broken hexadecimal after "enc:" decodes to nullopt and counts as a wrong password, not a
    // missing one.
    const auto decoded = decoded_password(*password);
    matches = decoded && same_secret(*decoded, expected.password);
  } else {
    return {AuthResult::missing, "p"};
  }
  // Both checks run whatever the first says.
  const bool user_matches = same_secret(*user, expected.user);
  return {(matches && user_matches) ? AuthResult::accepted : AuthResult::wrong, {}};
}

std::optional<std::string> read_password_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string line;
  std::getline(file, line);
  // Drops a trailing CR so that a file saved with CR LF line ends gives the same password:
  // "secret\r\n" reads as "secret".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return std::nullopt;
  return line;
}

}  // namespace sonvela::catalog::subsonic
