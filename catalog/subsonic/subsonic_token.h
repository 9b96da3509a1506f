#pragma once
// How a Subsonic password travels, for the server that checks it and the
// client that sends it: as a token t = md5(password + salt), or as the
// password itself, plain or "enc:" followed by its bytes in hexadecimal.

#include <optional>
#include <string>
#include <string_view>

namespace sonvela::catalog::subsonic {

inline constexpr std::string_view kEncodedPasswordPrefix = "enc:";

// The lower-case hexadecimal MD5 of password + salt.
std::string subsonic_token(std::string_view password, std::string_view salt);

// "enc:" and the password's bytes in hexadecimal.
std::string encoded_password(std::string_view password);

// The password a "p" parameter carries (plain, or "enc:" and hexadecimal);
// nullopt for broken hexadecimal.
std::optional<std::string> decoded_password(std::string_view given);

}  // namespace sonvela::catalog::subsonic
