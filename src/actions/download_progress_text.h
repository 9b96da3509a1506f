#pragma once
// What the download dialog shows of a running download: the progress line
// ("1.5 MB of 4.0 MB, 800.0 KB/s, 00:04 left") and the progress bar's value,
// which reaches its end only when the file is complete and in place.

#include <cstdint>
#include <string>

#include "actions/file_download.h"

namespace sonvela::actions {

inline constexpr int kProgressBarEnd = 1000;

// "512 B", "64.0 KB", "1.5 MB", "2.0 GB".
std::string byte_count_text(double bytes);

// Whole seconds as "MM:SS" (minutes beyond 99 keep all their digits);
// negative counts read "00:00".
std::string remaining_time_text(std::int64_t seconds);

// Seconds left at the average speed so far, rounded up; -1 when unknown.
std::int64_t seconds_left(const DownloadProgress& p);

std::string progress_text(const DownloadProgress& p);

// The bar's value for a running download: 0..kProgressBarEnd - 1, never the
// end (the file is not in place yet, and a server may send more than it
// announced); -1 when the size is unknown (a busy bar).
int running_bar_value(const DownloadProgress& p);

}  // namespace sonvela::actions
