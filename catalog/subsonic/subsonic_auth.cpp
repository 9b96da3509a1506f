#include "catalog/subsonic/subsonic_auth.h"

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

int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// "enc:" followed by hexadecimal bytes, else the text itself; nullopt for
// broken hex.
std::optional<std::string> decode_password(std::string_view given) {
  constexpr std::string_view kHexPrefix = "enc:";
  if (!given.starts_with(kHexPrefix)) return std::string(given);
  given.remove_prefix(kHexPrefix.size());
  if (given.size() % 2 != 0) return std::nullopt;
  std::string decoded;
  for (std::size_t i = 0; i < given.size(); i += 2) {
    const int high = hex_value(given[i]);
    const int low = hex_value(given[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
  }
  return decoded;
}

std::string lower_case(std::string_view text) {
  std::string lower(text);
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return lower;
}

}  // namespace

std::optional<std::string_view> param(const std::vector<FormField>& params, std::string_view name) {
  for (const auto& [key, value] : params) {
    if (key == name) return std::string_view(value);
  }
  return std::nullopt;
}

std::string md5_hex(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  Digest digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_md5(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

AuthCheck check_credentials(const std::vector<FormField>& params, const Credentials& expected) {
  const auto user = param(params, "u");
  if (!user) return {AuthResult::missing, "u"};
  const auto token = param(params, "t");
  const auto salt = param(params, "s");
  const auto password = param(params, "p");
  bool matches = false;
  if (token || salt) {
    if (!token) return {AuthResult::missing, "t"};
    if (!salt) return {AuthResult::missing, "s"};
    matches = same_secret(lower_case(*token), md5_hex(expected.password + std::string(*salt)));
  } else if (password) {
    const auto decoded = decode_password(*password);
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
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return std::nullopt;
  return line;
}

}  // namespace sonvela::catalog::subsonic
