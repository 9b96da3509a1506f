/*
 * Formats and throttles scan progress output. On a terminal, update draws a line at most every 200
 * ms, rewriting it in place. In a log, it writes one every 5 s, starting only after the first 5 s.
 * finish prints the summary, overwriting the terminal line only if one was drawn.
 */
#include "catalog/scan_progress_display.h"

#include <algorithm>
#include <cmath>

namespace sonvela::catalog {
namespace {

constexpr auto kTerminalInterval = std::chrono::milliseconds(200);
constexpr auto kLogInterval = std::chrono::seconds(5);
constexpr int kBarWidth = 24;

std::string duration_text(double seconds) {
  // Rounds up, so 59.2 s gives "1 min 0 s", 125 s gives "2 min 5 s" and 3725 s gives "1 h 2 min".
  const auto whole = static_cast<long long>(std::ceil(seconds));
  if (whole < 60) return std::to_string(whole) + " s";
  if (whole < 3600) return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
  return std::to_string(whole / 3600) + " h " + std::to_string(whole / 60 % 60) + " min";
}

}  // namespace

ScanProgressDisplay::ScanProgressDisplay(std::FILE* out, bool terminal)
    : out_(out), terminal_(terminal) {}

std::string ScanProgressDisplay::line_text(const ScanProgress& progress, double seconds,
                                           bool with_bar) {
  std::string line = "Scanning: ";
  if (with_bar && progress.total > 0) {
    // done is clamped to the total so the bar never overfills; 5 of 20 fills 6 of 24 cells.
    const int filled =
        static_cast<int>(kBarWidth * std::min(progress.done, progress.total) / progress.total);
    line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] ";
  }
  line += std::to_string(progress.done);
  if (progress.total > 0) line += "/" + std::to_string(progress.total);
  line += " files";
  if (seconds > 0 && progress.done > 0) {
    const double rate = static_cast<double>(progress.done) / seconds;
    line += ", " + std::to_string(static_cast<long long>(rate)) + " files/s";
    if (progress.total > progress.done) {
      // Time left is the remaining files over the current rate: 100 of 200 done in 4 s is 25
      // files/s and "4 s left".
      line += ", " + duration_text(static_cast<double>(progress.total - progress.done) / rate) +
              " left";
    }
  }
  if (progress.skipped > 0) line += ", " + std::to_string(progress.skipped) + " skipped";
  return line;
}

void ScanProgressDisplay::update(const ScanProgress& progress) {
  const auto now = Clock::now();
  // last_shown_ starts at the clock's epoch, so the first terminal update is drawn at once.
  if (now - last_shown_ < (terminal_
                               ? std::chrono::duration_cast<Clock::duration>(kTerminalInterval)
                               : std::chrono::duration_cast<Clock::duration>(kLogInterval))) {
    return;
  }
  // A log gets its first line only once the scan has gone on for a while.
  if (!terminal_ && now - started_ < kLogInterval) return;
  last_shown_ = now;
  shown_ = true;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  const std::string line = line_text(progress, seconds, terminal_);
  if (terminal_) {
    // \x1B[K clears what a longer earlier line left.
    std::fprintf(out_, "\r%s\x1B[K", line.c_str());
  } else {
    std::fprintf(out_, "%s\n", line.c_str());
  }
  std::fflush(out_);
}

void ScanProgressDisplay::finish(const ScanProgress& progress) {
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  char text[160];
  // snprintf cuts the summary at 159 characters.
  std::snprintf(text, sizeof text, "Scanned %zu files in %.1f s: %zu songs, %zu skipped",
                progress.done, seconds, progress.songs, progress.skipped);
  if (terminal_ && shown_) {
    std::fprintf(out_, "\r%s\x1B[K\n", text);
  } else {
    std::fprintf(out_, "%s\n", text);
  }
  std::fflush(out_);
}

}  // namespace sonvela::catalog
