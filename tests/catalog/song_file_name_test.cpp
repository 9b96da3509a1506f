// Singer and title from the names of untagged files.

#include "catalog/song_file_name.h"

#include <gtest/gtest.h>

namespace sonvela::catalog {
namespace {

TEST(SongFileName, SingerAndTitleFromCommonNamings) {
  struct Case {
    const char* stem;
    const char* singer;
    const char* title;
  };
  const Case cases[] = {
      {"周杰伦 - 晴天", "周杰伦", "晴天"},
      {"周杰伦-晴天", "周杰伦", "晴天"},
      {"01. 周杰伦 - 晴天", "周杰伦", "晴天"},
      {"01 - Aurora Lane - Summer Breeze", "Aurora Lane", "Summer Breeze"},
      {"01 晴天", "", "晴天"},
      {"1_Rain", "", "Rain"},
      {"Jay-Z - Empire State", "Jay-Z", "Empire State"},  // the spaced dash wins
      {"A-ha-Take On Me", "", "A-ha-Take On Me"},         // two bare dashes: no guess
      {"1999", "", "1999"},                               // a year, not a track number
      {"2046 Theme", "", "2046 Theme"},
      {"01", "", "01"},
      {"1.5 Degrees", "", "1.5 Degrees"},
      {" - 晴天", "", "- 晴天"},
      {"晴天 - ", "", "晴天 -"},
      {"  Plain Title  ", "", "Plain Title"},
  };
  for (const Case& c : cases) {
    const NameParts parts = song_parts_from_file_name(c.stem);
    EXPECT_EQ(parts.singer, c.singer) << c.stem;
    EXPECT_EQ(parts.title, c.title) << c.stem;
  }
}

}  // namespace
}  // namespace sonvela::catalog
