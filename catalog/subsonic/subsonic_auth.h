#pragma once
// Who may use the Subsonic routes: one user name and password, checked as
// the protocol allows them to arrive: a token t = md5(password + salt s)
// with the salt, or the password itself (p, plain or "enc:" and hex).
// Every comparison takes the same time whatever the guess.

#include "catalog/form_fields.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonvela::catalog::subsonic {

struct Credentials {
  std::string user;
  std::string password;
};

enum class AuthResult : unsigned char { accepted, missing, wrong };

struct AuthCheck {
  AuthResult result = AuthResult::missing;
  std::string missing_parameter;  // when missing: "u", "t", "s" or "p"
};

AuthCheck check_credentials(const std::vector<FormField>& params, const Credentials& expected);

// The password of a password file: its first line without the line end;
// nullopt when the file cannot be read or that line is empty.
std::optional<std::string> read_password_file(const std::string& path);

// The first value of `name` in `params`, or nullopt.
std::optional<std::string_view> param(const std::vector<FormField>& params, std::string_view name);

}  // namespace sonvela::catalog::subsonic
