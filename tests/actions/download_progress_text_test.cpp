#include "actions/download_progress_text.h"

#include <gtest/gtest.h>

using namespace sonvela::actions;

TEST(DownloadProgressText, RemainingTimeReadsMinutesThenSeconds) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {{0, "00:00"},   {5, "00:05"},    {59, "00:59"},    {60, "01:00"}, {75, "01:15"},
               {601, "10:01"}, {5999, "99:59"}, {6000, "100:00"}, {-3, "00:00"}};
  for (const auto& c : cases) EXPECT_EQ(remaining_time_text(c.seconds), c.text) << c.seconds;
}

TEST(DownloadProgressText, ProgressLine) {
  const struct {
    DownloadProgress p;
    const char* text;
  } cases[] = {
      {{0, -1, 0}, "0 B"},
      {{512, -1, 0}, "512 B"},
      {{65536, -1, 2048}, "64.0 KB, 2.0 KB/s"},
      // 3 MB left at 1 MB/s: three seconds.
      {{1 << 20, 4 << 20, 1 << 20}, "1.0 MB of 4.0 MB, 1.0 MB/s, 00:03 left"},
      // 150 s left, rounded up from 149.5.
      {{0, 299, 2}, "0 B of 299 B, 2 B/s, 02:30 left"},
      // A server sending more than announced: nothing left, not negative.
      {{500, 400, 100}, "500 B of 400 B, 100 B/s, 00:00 left"},
  };
  for (const auto& c : cases) EXPECT_EQ(progress_text(c.p), c.text) << c.text;
}

TEST(DownloadProgressText, BarReachesItsEndOnlyWhenTheFileIsInPlace) {
  const struct {
    DownloadProgress p;
    int value;
  } cases[] = {
      {{0, 1000, 0}, 0},      {{500, 1000, 0}, 500}, {{999, 1000, 0}, 999}, {{1000, 1000, 0}, 999},
      {{1500, 1000, 0}, 999}, {{5, -1, 0}, -1},      {{0, 0, 0}, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(running_bar_value(c.p), c.value) << c.p.received << "/" << c.p.total;
  EXPECT_LT(running_bar_value({1000, 1000, 0}), kProgressBarEnd);
}
