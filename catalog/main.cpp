// sonvela-catalog: serves the stored index of the music folders at once,
// brings it up to date in the background and follows the folders' changes,
// until interrupted.

#include "catalog/catalog_log.h"
#include "catalog/catalog_service.h"
#include "catalog/command_line.h"
#include "catalog/library_indexer.h"
#include "catalog/library_scan.h"
#include "catalog/live_library.h"
#include "catalog/music_folder.h"
#include "catalog/remote_catalog.h"
#include "catalog/scan_progress_display.h"
#include "catalog/subsonic/subsonic_auth.h"
#include "catalog/track_store.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// Blocks SIGINT and SIGTERM in every thread started from here on, so they
// wait for the sigwait() in main instead of ending the process mid-answer.
sigset_t block_stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

// "[::1]" for IPv6 addresses, the host as it is otherwise.
std::string shown_host(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// Serves the search protocol from a remote Subsonic server until a stop
// signal comes.
int serve_remote(const sonvela::catalog::CommandLine& line,
                 const sonvela::catalog::subsonic::Credentials& credentials,
                 const sigset_t& stop_signals) {
  using namespace sonvela::catalog;
  if (!bridge::SubsonicRemote::normalized_base_url(line.from_subsonic)) {
    std::fprintf(stderr,
                 "sonvela-catalog: --from-subsonic needs http(s)://HOST[:PORT][/PATH] "
                 "without a user, query or fragment\n");
    return 2;
  }
  bridge::RemoteServer server;
  server.url = line.from_subsonic;
  server.user = credentials.user;
  server.password = credentials.password;
  server.notice = [](std::string_view text) {
    std::fprintf(stderr, "sonvela-catalog: %.*s\n", static_cast<int>(text.size()), text.data());
  };
  RemoteCatalog remote(std::move(server));
  if (auto reached = remote.remote().ping(); !reached.ok()) {
    // The server may come up later; searches say so until it does.
    std::fprintf(stderr, "sonvela-catalog: the Subsonic server does not answer yet (%s)\n",
                 reached.error().message.c_str());
  }
  ServiceSettings settings;
  settings.host = line.host;
  settings.port = line.port;
  settings.host_names = line.host_names;
  CatalogService service(remote, settings);
  std::string error;
  if (service.start(&error) < 0) {
    std::fprintf(stderr, "sonvela-catalog: cannot listen on %s:%d (%s)\n", line.host.c_str(),
                 line.port, error.c_str());
    return 1;
  }
  std::fprintf(stderr, "Serving the songs of a Subsonic server on http://%s:%d/ (Ctrl+C stops)\n",
               shown_host(line.host).c_str(), line.port);
  std::fputs(exposure_warning(line).c_str(), stderr);
  std::fflush(stderr);
  int received = 0;
  sigwait(&stop_signals, &received);
  std::fflush(stderr);
  ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sonvela::catalog;
  const CommandLine line = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (line.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (!line.error.empty()) {
    std::fprintf(stderr, "sonvela-catalog: %s\n\n%s", line.error.c_str(), usage_text().c_str());
    return 2;
  }
  if (const std::string refusal = listen_refusal(line); !refusal.empty()) {
    std::fprintf(stderr, "sonvela-catalog: %s\n", refusal.c_str());
    return 2;
  }
  subsonic::Credentials credentials;
  if (!line.subsonic_user.empty()) {
    const auto password = subsonic::read_password_file(line.subsonic_password_file);
    if (!password) {
      std::fprintf(stderr, "sonvela-catalog: cannot read a password from the first line of %s\n",
                   line.subsonic_password_file.c_str());
      return 1;
    }
    credentials = {line.subsonic_user, *password};
  }
  const sigset_t stop_signals = block_stop_signals();
  if (!line.from_subsonic.empty()) return serve_remote(line, credentials, stop_signals);

  std::vector<std::string> roots;
  const std::vector<std::string> folders =
      line.folders.empty() ? std::vector{user_music_folder()} : line.folders;
  for (const std::string& folder : folders) {
    const std::string root = library_root(folder);
    if (root.empty()) {
      std::fprintf(stderr, "sonvela-catalog: cannot read the folder %s\n", folder.c_str());
      return 1;
    }
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }

  const std::string store_path = default_store_path(roots);
  std::string notice;
  std::unique_ptr<TrackStore> store = TrackStore::open(store_path, notice);
  if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
  if (!store) {
    std::fprintf(stderr, "sonvela-catalog: cannot keep an index at %s; serving from memory\n",
                 store_path.c_str());
  }

  LiveLibrary live;
  LibraryIndexer indexer(roots, std::move(store), live);
  const std::size_t stored = indexer.load_stored();

  ServiceSettings settings;
  settings.host = line.host;
  settings.port = line.port;
  // Spelled as the scan spells the folders under it (links resolved).
  settings.library_folders = roots;
  settings.host_names = line.host_names;
  settings.subsonic = credentials;
  CatalogService service(live, settings);
  std::string error;
  if (service.start(&error) < 0) {
    std::fprintf(stderr, "sonvela-catalog: cannot listen on %s:%d (%s)\n", line.host.c_str(),
                 line.port, error.c_str());
    return 1;
  }
  std::fprintf(stderr, "Serving %zu songs on http://%s:%d/ (Ctrl+C stops)%s\n", stored,
               shown_host(line.host).c_str(), line.port,
               stored > 0 ? "; checking the folders for changes" : "");
  std::fputs(exposure_warning(line).c_str(), stderr);
  std::fflush(stderr);

  auto display = std::make_shared<ScanProgressDisplay>(stderr, ::isatty(STDERR_FILENO) != 0);
  LibraryIndexer::Reports reports;
  reports.progress = [display](const ScanProgress& progress) { display->update(progress); };
  reports.first_scan_done = [display](const ScanProgress& progress) { display->finish(progress); };
  reports.notice = [](const std::string& text) {
    std::fprintf(stderr, "sonvela-catalog: %s\n", text.c_str());
    std::fflush(stderr);
  };
  indexer.start(std::move(reports));

  int received = 0;
  sigwait(&stop_signals, &received);
  // The index is closed cleanly (waiting at most for the batch being
  // written); then the process ends at once, without waiting for the scan
  // thread or for connections still open.
  const auto signalled = std::chrono::steady_clock::now();
  indexer.close_store_for_exit();
  log_eventf("index closed %.1f ms after the signal",
             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - signalled)
                 .count());
  std::fflush(stderr);
  std::fflush(stdout);
  ::_exit(0);
}
