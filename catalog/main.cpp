// sonvela-catalog: scans a music folder, then serves it to Sonvela until
// interrupted.

#include "catalog/catalog_service.h"
#include "catalog/command_line.h"
#include "catalog/library_scan.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>

namespace {

using sonvela::catalog::ScanProgress;

void print_progress(const ScanProgress& progress, bool final_line) {
  static auto last = std::chrono::steady_clock::time_point{};
  const auto now = std::chrono::steady_clock::now();
  if (!final_line && now - last < std::chrono::milliseconds(200)) return;
  last = now;
  const bool terminal = ::isatty(STDERR_FILENO) != 0;
  // A terminal gets one line rewritten in place; a log gets occasional lines.
  if (!terminal && !final_line && progress.songs % 500 != 0) return;
  std::fprintf(stderr, "%sScanning: %zu songs, %zu unreadable files skipped%s", terminal ? "\r" : "",
               progress.songs, progress.skipped, terminal && !final_line ? "" : "\n");
  std::fflush(stderr);
}

// Blocks SIGINT and SIGTERM in every thread started from here on, so they
// wait for wait_for_stop_signal() instead of ending the process mid-answer.
sigset_t block_stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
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
  const sigset_t stop_signals = block_stop_signals();

  const auto started = std::chrono::steady_clock::now();
  ScanProgress last_progress;
  ScanResult scan = scan_library(line.folder, [&last_progress](const ScanProgress& progress) {
    last_progress = progress;
    print_progress(progress, false);
  });
  if (!scan.folder_found) {
    std::fprintf(stderr, "sonvela-catalog: cannot read the folder %s\n", line.folder.c_str());
    return 1;
  }
  print_progress(last_progress, true);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  ServiceSettings settings;
  settings.host = line.host;
  settings.port = line.port;
  // Spelled as the scan spells the folders under it.
  settings.library_folders = {std::filesystem::absolute(line.folder).lexically_normal().string()};
  settings.host_names = line.host_names;
  settings.skipped = scan.skipped;
  CatalogService service(scan.library, settings);
  std::string error;
  if (service.start(&error) < 0) {
    std::fprintf(stderr, "sonvela-catalog: cannot listen on %s:%d (%s)\n", line.host.c_str(), line.port,
                 error.c_str());
    return 1;
  }
  const std::string shown_host = line.host.find(':') != std::string::npos ? "[" + line.host + "]" : line.host;
  std::fprintf(stderr, "Indexed %zu songs in %.1f s (%zu skipped). Serving on http://%s:%d/ (Ctrl+C stops)\n",
               scan.library.size(), seconds, scan.skipped, shown_host.c_str(), line.port);
  std::fputs(exposure_warning(line).c_str(), stderr);
  int received = 0;
  sigwait(&stop_signals, &received);
  service.stop();
  return 0;
}
