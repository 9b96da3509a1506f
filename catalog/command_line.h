#pragma once
// sonvela-catalog's command line: [--listen HOST:PORT] [FOLDER...], or --help.

#include <string>
#include <vector>

namespace sonvela::catalog {

inline constexpr const char* kDefaultListenHost = "127.0.0.1";
inline constexpr int kDefaultListenPort = 8531;

struct CommandLine {
  bool help = false;
  std::string host = kDefaultListenHost;
  int port = kDefaultListenPort;
  std::vector<std::string> folders;  // none: the user's music folder
  std::string error;  // set when the arguments cannot be used
};

// `arguments` without the program name.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// What --help prints.
std::string usage_text();

}  // namespace sonvela::catalog
