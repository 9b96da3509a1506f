#include "player/lyric_line.h"

#include <gtest/gtest.h>

using sonvela::Text;
using sonvela::player::lyric_line_at;

TEST(LyricLineAt, ExamplesTable) {
  const struct {
    const char* lyrics;
    const char* clock;
    const char* line;
  } cases[] = {
      {"[00:01.00]Hello\r\n[00:05.50]World\r\n", "00:05", "World\r\n"},
      {"[00:01.00]Hello\r\n[00:05.50]World\r\n", "00:03", ""},
      {"[00:10.00]A\r\n[00:10.60]B\r\n", "00:10", "B\r\n"},
      {"[00:12.00][01:12.00]Chorus\r\n", "00:12", ""},
      {"[00:12.00][01:12.00]Chorus\r\n", "01:12", "Chorus\r\n"},
      {"[00:20.00]meet at 00:10\r\n", "00:10", ""},
      {"", "00:00", ""},
      // no "[": one piece, the text after the last "]" after the clock
      {"00:05] plain", "00:05", " plain"},
      {"plain text", "00:05", ""},
      // a plain substring search: 00:05 matches inside [100:05.00]
      {"[100:05.00]Long\r\n", "00:05", "Long\r\n"},
      // spaces and CR LF are kept
      {"[00:07.00]  spaced  \r\n", "00:07", "  spaced  \r\n"},
      // "[" and "]" as GBK trail bytes neither split nor end a tag:
      // 81 5B and 81 5D are whole characters.
      {"[00:01.00]\x81[x\r\n", "00:01", "\x81[x\r\n"},
      {"[00:01.00\x81]]y", "00:01", "y"},
      // overlapping occurrences of the clock text, and odd clock texts
      {"[0:00:00]x", "0:00", "x"},
      {"[a]b]c", "", ""},
      {"[a\x81]b]c", "a\x81", "c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lyric_line_at(c.lyrics, c.clock), c.line) << c.lyrics << " @ " << c.clock;
    EXPECT_EQ(sonvela::player::lyric_line_by_pieces(c.lyrics, c.clock), c.line)
        << c.lyrics << " @ " << c.clock;
  }
}
