#pragma once
// How a long scan shows itself: on a terminal, one line rewritten in place
// with a bar, the files done, files per second and the time left; in a log
// (standard error not a terminal), a plain line every few seconds.

#include "catalog/library_scan.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace sonvela::catalog {

class ScanProgressDisplay {
 public:
  ScanProgressDisplay(std::FILE* out, bool terminal);

  // Called after every file; prints only now and then.
  void update(const ScanProgress& progress);
  // The closing line of a scan.
  void finish(const ScanProgress& progress);

  // The text of one progress line (without line ending).
  static std::string line_text(const ScanProgress& progress, double seconds, bool with_bar);

 private:
  using Clock = std::chrono::steady_clock;

  std::FILE* out_;
  bool terminal_;
  Clock::time_point started_ = Clock::now();
  Clock::time_point last_shown_{};
  bool shown_ = false;
};

}  // namespace sonvela::catalog
