#pragma once
// Debian's supysonic, an existing Subsonic server written by others, run
// headless on 127.0.0.1 over a folder of songs: its own config file and
// SQLite database in a temporary folder, a user, the folder added and
// scanned, then the waitress server. Its online lyrics lookup is pointed at
// a closed loopback port, so nothing leaves the machine.

#include <sys/types.h>
#include <string>

namespace sonvela::catalog::testing {

class SupysonicServer {
 public:
  // True when Debian's supysonic tools are installed.
  static bool installed();

  // Scans `music_folder` and starts serving it; `work_folder` holds the
  // config, database and caches. Throws std::runtime_error when a step fails.
  SupysonicServer(const std::string& work_folder, const std::string& music_folder,
                  const std::string& user, const std::string& password);
  ~SupysonicServer();
  SupysonicServer(const SupysonicServer&) = delete;
  SupysonicServer& operator=(const SupysonicServer&) = delete;

  // "http://127.0.0.1:PORT"
  const std::string& url() const { return url_; }

 private:
  std::string work_folder_;
  std::string url_;
  pid_t server_ = -1;
};

}  // namespace sonvela::catalog::testing
