// The media controls' arithmetic without a bus: status, track ids, seeking
// onto the slider, the rows Next and Previous reach, volume, and which
// properties are announced.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <regex>

#include "app/mpris_mapping.h"

namespace sonvela::app::mpris {
namespace {

using namespace std::string_view_literals;
constexpr std::int64_t kSecond = kMicrosecondsPerSecond;

TEST(MprisMapping, StatusFollowsThePlayButtonThenTheEngine) {
  EXPECT_STREQ(status_name(playback_status(true, 3)), "Playing");  // the look decides while playing
  EXPECT_STREQ(status_name(playback_status(true, 0)),
               "Playing");  // a row that did not open, until skipped
  EXPECT_STREQ(status_name(playback_status(false, 3)), "Paused");
  EXPECT_STREQ(status_name(playback_status(false, 1)), "Stopped");
  EXPECT_STREQ(status_name(playback_status(false, 0)), "Stopped");
}

TEST(MprisMapping, TrackIdIsAValidPathStableForTheSameSongInTheSameRow) {
  const std::string id = track_id_path(3, "http://127.0.0.1:8531/media/ab");
  EXPECT_TRUE(std::regex_match(id, std::regex("(/[A-Za-z0-9_]+)+"))) << id;
  EXPECT_EQ(id, track_id_path(3, "http://127.0.0.1:8531/media/ab"));
  EXPECT_NE(id, track_id_path(4, "http://127.0.0.1:8531/media/ab"));
  EXPECT_NE(id, track_id_path(3, "http://127.0.0.1:8531/media/ac"));
  EXPECT_NE(id, kNoTrackPath);
  // Links with any bytes at all still give a valid path.
  EXPECT_TRUE(std::regex_match(track_id_path(0, "\xB8\xE8 /?&%"), std::regex("(/[A-Za-z0-9_]+)+")));
}

TEST(MprisMapping, SecondsToMicrosecondsAndFailures) {
  EXPECT_EQ(to_microseconds(0), 0);
  EXPECT_EQ(to_microseconds(2.5), 2500000);
  EXPECT_EQ(to_microseconds(-1), -1);
  EXPECT_EQ(to_microseconds(std::numeric_limits<double>::quiet_NaN()), -1);
}

TEST(MprisMapping, SeekTargetStaysInsideTheTrack) {
  const std::int64_t length = 180 * kSecond;
  struct Case {
    std::int64_t position, offset, expected;
  } cases[] = {
      {10 * kSecond, 5 * kSecond, 15 * kSecond},
      {10 * kSecond, -5 * kSecond, 5 * kSecond},
      {10 * kSecond, -60 * kSecond, 0},                                  // before zero: the start
      {170 * kSecond, 60 * kSecond, length},                             // past the end: the end
      {10 * kSecond, std::numeric_limits<std::int64_t>::max(), length},  // no overflow
      {10 * kSecond, std::numeric_limits<std::int64_t>::min(), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(seek_target(c.position, c.offset, length), c.expected)
        << c.position << " + " << c.offset;
}

TEST(MprisMapping, SliderPositionAtOrAfterTheTarget) {
  const std::int64_t length = 200 * kSecond;
  EXPECT_EQ(slider_position_for(0, length), 0);
  EXPECT_EQ(slider_position_for(100 * kSecond, length), 500);
  EXPECT_EQ(slider_position_for(length, length), 1000);
  EXPECT_EQ(slider_position_for(length * 3, length), 1000);
  EXPECT_EQ(slider_position_for(-kSecond, length), 0);
  EXPECT_EQ(slider_position_for(499001, kSecond), 500);  // at or after the target, not before it
  EXPECT_EQ(slider_position_for(499000, kSecond), 499);
  EXPECT_EQ(slider_position_for(3 * kSecond, 5 * kSecond), 600);  // exact shares stay exact
  EXPECT_EQ(slider_position_for(kSecond, 0), std::nullopt);       // length not known
  EXPECT_EQ(slider_position_for(kSecond, -1), std::nullopt);
}

TEST(MprisMapping, NextAndPreviousWrapAsTheEndOfTrackStepDoes) {
  struct Case {
    int current, rows, next, previous;
  } cases[] = {
      {0, 4, 1, 3},   {2, 4, 3, 1}, {3, 4, 0, 2},
      {7, 4, 0, 3},    // the list shrank under the track: as the end-of-track step, to the first
      {0, 1, 0, 0},    // one row: itself
      {0, 0, -1, -1},  // an empty list: nowhere
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_row(c.current, c.rows), c.next) << c.current << " of " << c.rows;
    EXPECT_EQ(previous_row(c.current, c.rows), c.previous) << c.current << " of " << c.rows;
  }
  EXPECT_EQ(row_to_select(2, 4), 2);
  EXPECT_EQ(row_to_select(9, 4), 0);
  EXPECT_EQ(row_to_select(0, 0), -1);
}

TEST(MprisMapping, VolumeIsKeptWithinTheEnginesRange) {
  EXPECT_EQ(engine_volume(0.5), 0.5f);
  EXPECT_EQ(engine_volume(-0.2), 0.0f);
  EXPECT_EQ(engine_volume(3.0), 1.0f);
  EXPECT_EQ(engine_volume(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

TEST(MprisMapping, CoverFileUrlAndExtension) {
  EXPECT_EQ(file_url("/run/user/0/cover-1-2.png"), "file:///run/user/0/cover-1-2.png");
  EXPECT_EQ(file_url("/tmp/a b/\xE6\x98\x9F#?.jpg"), "file:///tmp/a%20b/%E6%98%9F%23%3F.jpg");
  const auto bytes = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
  EXPECT_EQ(picture_extension(bytes("\x89PNG\r\n\x1A\n....")), ".png");
  EXPECT_EQ(picture_extension(bytes("\xFF\xD8\xFF\xE0....")), ".jpg");
  EXPECT_EQ(picture_extension(bytes("RIFF\x10\0\0\0WEBPVP8 "sv)), ".webp");
  EXPECT_EQ(picture_extension(bytes("RIFF\x10\0\0\0WAVE"sv)), "");
  EXPECT_EQ(picture_extension({}), "");
}

TEST(MprisMapping, OnlyWhatChangedIsAnnounced) {
  PlayerState before;
  EXPECT_TRUE(changed_properties(before, before).empty());
  PlayerState after = before;
  after.status = PlaybackStatus::kPlaying;
  after.metadata.length_us = 3 * kSecond;  // the length became known
  after.can_seek = true;
  EXPECT_EQ(changed_properties(before, after),
            (std::vector<std::string>{"PlaybackStatus", "Metadata", "CanSeek"}));
  after = before;
  after.volume = 0.25;
  after.can_go_next = after.can_go_previous = after.can_play = after.can_pause = true;
  EXPECT_EQ(
      changed_properties(before, after),
      (std::vector<std::string>{"Volume", "CanPlay", "CanPause", "CanGoNext", "CanGoPrevious"}));
}

}  // namespace
}  // namespace sonvela::app::mpris
