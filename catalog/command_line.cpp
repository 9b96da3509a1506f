#include "catalog/command_line.h"

#include "catalog/request_host.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

namespace sonvela::catalog {
namespace {

// "HOST:PORT", "[IPv6]:PORT" or ":PORT" (the default host). Fills host and
// port and returns true when the text is one of these.
bool read_listen_address(const std::string& text, CommandLine& line) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = text.substr(0, colon);
  const std::string port_text = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    return false;  // an IPv6 address needs its brackets
  }
  int port = 0;
  const auto [end, error] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (port_text.empty() || error != std::errc() || end != port_text.data() + port_text.size() ||
      port < 1 || port > 65535) {
    return false;
  }
  if (!host.empty()) line.host = host;
  line.port = port;
  return true;
}

bool is_loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

}  // namespace

std::string exposure_warning(const CommandLine& line) {
  if (is_loopback(line.host)) return {};
  const std::string address =
      line.host.find(':') != std::string::npos ? "[" + line.host + "]" : line.host;
  std::string folders;
  for (const std::string& folder : line.folders) folders += (folders.empty() ? "" : ", ") + folder;
  if (folders.empty()) {
    folders = line.from_subsonic.empty() ? "your music folder" : "the Subsonic server";
  }
  return "sonvela-catalog: warning: anyone who can reach " + address + ":" +
         std::to_string(line.port) + " can list and download every song in " + folders +
         "; to keep it to this machine leave out --listen (127.0.0.1 is the default), or listen on "
         "one "
         "trusted network's address and block the port elsewhere with a firewall\n";
}

std::string listen_refusal(const CommandLine& line) {
  if (is_loopback(line.host) || !line.subsonic_user.empty()) return {};
  return "listening on " + line.host +
         " needs --subsonic-user NAME and --subsonic-password-file FILE";
}

namespace {

// The value of an option given as "--name VALUE" or "--name=VALUE"; nullopt
// when `argument` is not that option. Sets `missing` when the value is absent.
std::optional<std::string> option_value(const std::vector<std::string>& arguments, size_t& i,
                                        std::string_view name, bool& missing) {
  const std::string& argument = arguments[i];
  if (argument.starts_with(name) && argument.size() > name.size() && argument[name.size()] == '=') {
    return argument.substr(name.size() + 1);
  }
  if (argument != name) return std::nullopt;
  if (i + 1 >= arguments.size()) {
    missing = true;
    return std::string();
  }
  return arguments[++i];
}

// Checks the Subsonic options once all are read.
std::string subsonic_options_error(const CommandLine& line) {
  if (line.subsonic_user.empty() != line.subsonic_password_file.empty()) {
    return "--subsonic-user and --subsonic-password-file go together";
  }
  if (line.from_subsonic.empty()) return {};
  if (!line.from_subsonic.starts_with("http://") && !line.from_subsonic.starts_with("https://")) {
    return "--from-subsonic needs an http:// or https:// address, not \"" + line.from_subsonic +
           "\"";
  }
  if (line.subsonic_user.empty()) {
    return "--from-subsonic needs --subsonic-user and --subsonic-password-file for that server";
  }
  if (!line.folders.empty()) return "--from-subsonic serves that server's songs; leave out FOLDER";
  return {};
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool only_folders = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!only_folders && (argument == "--help" || argument == "-h")) {
      line.help = true;
      return line;
    }
    if (!only_folders && argument == "--") {
      only_folders = true;
    } else if (!only_folders &&
               (argument == "--listen" || argument == "-l" || argument.starts_with("--listen="))) {
      std::string value;
      if (argument.starts_with("--listen=")) {
        value = argument.substr(9);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        line.error = "--listen needs HOST:PORT";
        return line;
      }
      if (!read_listen_address(value, line)) {
        line.error = "--listen needs HOST:PORT with a port from 1 to 65535, not \"" + value + "\"";
        return line;
      }
    } else if (!only_folders &&
               (argument == "--host-name" || argument.starts_with("--host-name="))) {
      std::string value;
      if (argument.starts_with("--host-name=")) {
        value = argument.substr(12);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      }
      if (!is_valid_host_name(value)) {
        line.error = "--host-name needs a host name such as music.home.arpa, not \"" + value + "\"";
        return line;
      }
      line.host_names.push_back(value);
    } else if (bool missing = false; !only_folders && (argument.starts_with("--subsonic-") ||
                                                       argument.starts_with("--from-subsonic"))) {
      std::optional<std::string> value;
      std::string* field = nullptr;
      for (auto [name, target] :
           {std::pair{"--subsonic-user", &line.subsonic_user},
            std::pair{"--subsonic-password-file", &line.subsonic_password_file},
            std::pair{"--from-subsonic", &line.from_subsonic}}) {
        if ((value = option_value(arguments, i, name, missing))) {
          field = target;
          if (missing || value->empty()) {
            line.error = std::string(name) + " needs a value";
            return line;
          }
          break;
        }
      }
      if (field == nullptr) {
        line.error = "unknown option " + argument;
        return line;
      }
      *field = *value;
    } else if (!only_folders && argument.size() > 1 && argument.front() == '-') {
      line.error = "unknown option " + argument;
      return line;
    } else {
      line.folders.push_back(argument);
    }
  }
  line.error = subsonic_options_error(line);
  return line;
}

std::string usage_text() {
  return "Usage: sonvela-catalog [--listen HOST:PORT] [--host-name NAME]...\n"
         "                       [--subsonic-user NAME --subsonic-password-file FILE]\n"
         "                       [--from-subsonic URL | FOLDER...]\n"
         "\n"
         "Indexes the songs in each FOLDER and its sub-folders (MP3, FLAC, Ogg Vorbis,\n"
         "Opus, M4A, WAV; without FOLDER, your music folder, XDG_MUSIC_DIR) and answers\n"
         "Sonvela's searches for them: titles, singers and albums from the tags (or a\n"
         "\"Singer - Title\" file name), lyrics from a .lrc file beside the song or from\n"
         "its tags, covers from the tags or a cover.jpg, cover.png or folder.jpg in the\n"
         "song's folder. Hidden files and folders (names starting with a dot) are left\n"
         "out; unreadable files are skipped and listed on the home page.\n"
         "\n"
         "The index is kept in ~/.cache/sonvela, so the next start serves at once and\n"
         "reads only songs that are new or changed; changes in the folders are seen as\n"
         "they happen.\n"
         "\n"
         "Options:\n"
         "  -l, --listen HOST:PORT  address to serve on (default 127.0.0.1:8531, the address\n"
         "                          Sonvela searches by default); only loopback unless you\n"
         "                          name another address; [::1]:PORT for IPv6\n"
         "      --host-name NAME    also answer requests addressed to NAME (a name this\n"
         "                          machine has on your network); requests for any other\n"
         "                          name than localhost or the address are refused\n"
         "      --subsonic-user NAME, --subsonic-password-file FILE\n"
         "                          also serve the library to Subsonic players under /rest/\n"
         "                          (browse, search, stream, covers, lyrics) for user NAME\n"
         "                          with the password on FILE's first line; needed to\n"
         "                          listen beyond this machine\n"
         "      --from-subsonic URL search and play the songs of the Subsonic server at URL\n"
         "                          (with that user and password) instead of folders\n"
         "  -h, --help              show this text and exit\n"
         "\n"
         "Open http://HOST:PORT/ in a browser to see the library size and how to search.\n";
}

}  // namespace sonvela::catalog
