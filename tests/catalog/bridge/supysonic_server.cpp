/*
 * Starts a supysonic Subsonic server as a child process for tests. It first writes a config file
 * that puts the database, cache and daemon socket inside the work folder. The command-line tool
 * then adds the user, adds the music folder and scans it, each run to completion and checked for a
 * zero exit. The server is then started on a loopback port the kernel chose, and the constructor
 * polls that port until it accepts connections, the child exits or the start bound passes. Every
 * child runs in the work folder with a rebuilt environment, stdin from /dev/null and output
 * appended to one log, and gets SIGTERM when the test process dies; the destructor stops and reaps
 * the server.
 */
#include "supysonic_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "fixture_files.h"

// Read so that each child inherits a copy of the test's own environment, minus the replaced
// variables.
extern char** environ;

namespace sonvela::catalog::testing {
namespace {

constexpr char kCli[] = "/usr/bin/supysonic-cli";
constexpr char kServer[] = "/usr/bin/supysonic-server";
// The discard port: nothing listens there, so an online lookup is refused at
// once instead of reaching the internet.
constexpr char kDeadProxy[] = "http://127.0.0.1:9";
// The constructor gives up on the server after this long, checking every kStartPoll, so at most
// about 900 polls.
constexpr auto kStartBound = std::chrono::seconds(90);
constexpr auto kStartPoll = std::chrono::milliseconds(100);

// The environment of the Debian tools: a private HOME and every proxy
// variable pointing at the dead port.
std::vector<std::string> tool_environment(const std::string& folder) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view variable(*entry);
    std::string_view name = variable.substr(0, variable.find('='));
    // A variable is dropped when it is named HOME, PYTHONPATH or PYTHONHOME, or when its name
    // holds "proxy" or "PROXY", so no_proxy and ALL_PROXY go too; an entry without '=' is judged
    // by its whole text.
    bool replaced = name == "HOME" || name == "PYTHONPATH" || name == "PYTHONHOME" ||
                    name.find("proxy") != std::string_view::npos ||
                    name.find("PROXY") != std::string_view::npos;
    if (!replaced) environment.emplace_back(variable);
  }
  environment.push_back("HOME=" + folder);
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
    environment.push_back(std::string(name) + "=" + kDeadProxy);
  }
  return environment;
}

// The pointers point into the strings' own buffers, so `texts` must outlive them and must not be
// resized; the trailing null ends the list as execve requires.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs one of the Debian tools from `folder`, where supysonic reads its
// supysonic.conf, with its output appended to `log`.
pid_t spawn(const std::string& folder, std::vector<std::string> arguments, const std::string& log) {
  // Both arrays are built before fork, so the child only has to exec them and never allocates.
  std::vector<std::string> environment = tool_environment(folder);
  std::vector<char*> argv = pointers_to(arguments);
  std::vector<char*> envp = pointers_to(environment);
  pid_t parent = getpid();
  pid_t child = fork();
  if (child != 0) return child;
  // Only async-signal-safe calls from here on. A test that dies takes the
  // server with it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // If the parent died before the death signal was armed, the child has already been reparented
  // and would never get SIGTERM, so it quits.
  if (getppid() != parent) _exit(127);
  if (chdir(folder.c_str()) != 0) _exit(127);
  // When the log cannot be opened, the child keeps the test's own stdout and stderr.
  int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (out >= 0) {
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
  }
  int in = open("/dev/null", O_RDONLY);
  if (in >= 0) dup2(in, STDIN_FILENO);
  // execve returns only on failure; exit status 127 then makes run report the step as failed.
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

void run(const std::string& folder, const std::vector<std::string>& arguments,
         const std::string& log) {
  pid_t child = spawn(folder, arguments, log);
  int status = 0;
  // Retries only when the wait was interrupted by a signal; any other error leaves status at 0,
  // which reads as success.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // The message names the subcommand, such as "user add", so every caller passes at least three
    // arguments.
    throw std::runtime_error(arguments[1] + " " + arguments[2] + " failed; see " + log);
  }
}

int free_loopback_port() {
  // Binding with port zero, left so by the zeroed address, lets the kernel pick a free port, which
  // getsockname reads back; the socket is closed before the server binds that port.
  int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(socket_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(socket_fd);
    throw std::runtime_error("no free loopback port");
  }
  close(socket_fd);
  return ntohs(address.sin_port);
}

// A completed connect means the server is listening; the probe socket is closed at once either
// way.
bool accepts_connections(int port) {
  int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = connect(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(socket_fd);
  return connected;
}

}  // namespace

bool SupysonicServer::installed() { return access(kCli, X_OK) == 0 && access(kServer, X_OK) == 0; }

SupysonicServer::SupysonicServer(const std::string& work_folder, const std::string& music_folder,
                                 const std::string& user, const std::string& password)
    : work_folder_(work_folder) {
  std::string log = work_folder + "/supysonic.log";
  write_file(work_folder + "/supysonic.conf",
             "[base]\n"
             "database_uri = sqlite:///" +
                 work_folder +
                 "/supysonic.db\n"
                 "[webapp]\n"
                 "cache_dir = " +
                 work_folder +
                 "/cache\n"
                 "mount_webui = no\n"
                 "[daemon]\n"
                 "socket = " +
                 work_folder +
                 "/daemon.sock\n"
                 "run_watcher = no\n");
  run(work_folder, {kCli, "user", "add", user, "-p", password}, log);
  run(work_folder, {kCli, "folder", "add", "music", music_folder}, log);
  run(work_folder, {kCli, "folder", "scan", "music"}, log);

  int port = free_loopback_port();
  server_ = spawn(work_folder,
                  {kServer, "-S", "waitress", "-h", "127.0.0.1", "-p", std::to_string(port)}, log);
  auto give_up = std::chrono::steady_clock::now() + kStartBound;
  while (!accepts_connections(port)) {
    int status = 0;
    // With WNOHANG, waitpid returns the pid only once the server has exited, so a crash ends the
    // wait at once instead of at the bound.
    if (waitpid(server_, &status, WNOHANG) == server_) {
      server_ = -1;
      throw std::runtime_error("supysonic-server exited; see " + log);
    }
    if (std::chrono::steady_clock::now() > give_up) {
      // A constructor that throws runs no destructor, so the server is stopped and reaped here.
      kill(server_, SIGTERM);
      waitpid(server_, &status, 0);
      server_ = -1;
      throw std::runtime_error("supysonic-server did not start; see " + log);
    }
    std::this_thread::sleep_for(kStartPoll);
  }
  url_ = "http://127.0.0.1:" + std::to_string(port);
}

SupysonicServer::~SupysonicServer() {
  // No pid is held, so there is nothing to stop.
  if (server_ <= 0) return;
  kill(server_, SIGTERM);
  int status = 0;
  while (waitpid(server_, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace sonvela::catalog::testing
