#include "actions/download_progress_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sonvela::actions {

namespace {
constexpr double kUnitStep = 1024;
constexpr std::int64_t kSecondsPerMinute = 60;
}  // namespace

std::string byte_count_text(double bytes) {
  static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB"};
  constexpr int kLastUnit = 3;
  int unit = 0;
  while (bytes >= kUnitStep && unit < kLastUnit) {
    bytes /= kUnitStep;
    ++unit;
  }
  char text[32];
  if (unit == 0)
    std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
  else
    std::snprintf(text, sizeof text, "%.1f %s", bytes, kUnits[unit]);
  return text;
}

std::string remaining_time_text(std::int64_t seconds) {
  seconds = std::max<std::int64_t>(seconds, 0);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld",
                static_cast<long long>(seconds / kSecondsPerMinute),
                static_cast<long long>(seconds % kSecondsPerMinute));
  return text;
}

std::int64_t seconds_left(const DownloadProgress& p) {
  if (p.total < 0 || p.bytes_per_second <= 0) return -1;
  const auto left = static_cast<double>(std::max<std::int64_t>(p.total - p.received, 0));
  return static_cast<std::int64_t>(std::ceil(left / p.bytes_per_second));
}

std::string progress_text(const DownloadProgress& p) {
  std::string s = byte_count_text(static_cast<double>(p.received));
  if (p.total >= 0) s += " of " + byte_count_text(static_cast<double>(p.total));
  if (p.bytes_per_second > 0) {
    s += ", " + byte_count_text(p.bytes_per_second) + "/s";
    if (const std::int64_t left = seconds_left(p); left >= 0)
      s += ", " + remaining_time_text(left) + " left";
  }
  return s;
}

int running_bar_value(const DownloadProgress& p) {
  if (p.total <= 0) return -1;
  const double share = static_cast<double>(p.received) / static_cast<double>(p.total);
  return std::clamp(static_cast<int>(share * kProgressBarEnd), 0, kProgressBarEnd - 1);
}

}  // namespace sonvela::actions
