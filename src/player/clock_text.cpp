#include "player/clock_text.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace sonvela::player {

namespace {

// Shortest decimal form (up to 13 significant digits), then zero-padded on
// the left to two characters.
std::string padded_number(double v) {
  if (v == 0) v = 0;  // -0 prints as 0
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.13g", v);
  std::string s = buf;
  if (s.size() < 2) s.insert(0, 2 - s.size(), '0');
  return s;
}

template <typename Int>
Int truncate_clamped(double v) {
  if (std::isnan(v)) return 0;
  const double t = std::trunc(v);
  if (t <= static_cast<double>(std::numeric_limits<Int>::min()))
    return std::numeric_limits<Int>::min();
  if (t >= static_cast<double>(std::numeric_limits<Int>::max()))
    return std::numeric_limits<Int>::max();
  return static_cast<Int>(t);
}

}  // namespace

Text clock_text(int seconds) {
  const double s = seconds;
  const double minutes = std::trunc(s / 60);
  const double rest = std::fmod(s, 60);
  return Text(padded_number(minutes) + ":" + padded_number(rest));
}

int slider_value(std::int64_t position, std::int64_t length) {
  const double q = static_cast<double>(position) / (static_cast<double>(length) / 1000);
  if (!std::isfinite(q)) return 0;
  return truncate_clamped<int>(q);
}

std::int64_t seek_position(int slider, std::int64_t length) {
  return truncate_clamped<std::int64_t>(static_cast<double>(slider) * static_cast<double>(length) /
                                        1000);
}

int whole_seconds(double seconds) { return truncate_clamped<int>(seconds); }

}  // namespace sonvela::player
