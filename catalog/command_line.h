#pragma once
// sonvela-catalog's command line: [--listen HOST:PORT] [--host-name NAME]...
// [--subsonic-user NAME --subsonic-password-file FILE] [--from-subsonic URL]
// [FOLDER...], or --help.

#include <string>
#include <vector>

namespace sonvela::catalog {

inline constexpr const char* kDefaultListenHost = "127.0.0.1";
inline constexpr int kDefaultListenPort = 8531;

struct CommandLine {
  bool help = false;
  std::string host = kDefaultListenHost;
  int port = kDefaultListenPort;
  std::vector<std::string> folders;     // none: the user's music folder
  std::vector<std::string> host_names;  // further names clients may reach the service by
  std::string subsonic_user;            // empty: the Subsonic routes are off
  std::string subsonic_password_file;   // its first line is the password
  std::string from_subsonic;            // a Subsonic server to search instead of folders
  std::string error;                    // set when the arguments cannot be used
};

// `arguments` without the program name.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// The one line printed at start-up when the service listens beyond this
// machine (any address but loopback): who can read the library, and how to
// restrict that. Empty for loopback addresses.
std::string exposure_warning(const CommandLine& line);

// Why the service must not start as asked (listening beyond loopback without
// a Subsonic user and password); empty when it may.
std::string listen_refusal(const CommandLine& line);

// What --help prints.
std::string usage_text();

}  // namespace sonvela::catalog
