// Lyrics files in the encodings people have, turned into CR LF UTF-8.

#include "catalog/lyrics_text.h"

#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace sonvela::catalog {
namespace {

// kLyrics uses bare LF line breaks, and kExpected is the same text with each break as CR LF.
const std::string kLyrics = "[00:01.00]晚风吹过\n[00:05.50]Hello 世界\n";
const std::string kExpected = "[00:01.00]晚风吹过\r\n[00:05.50]Hello 世界\r\n";

// Converts the text to UTF-16 units through the platform code. It then prefixes the byte-order
// mark for the chosen order and writes each unit's two bytes in that order.
std::string utf16(const std::string& utf8, bool big_endian) {
  const auto wide = platform::to_utf16(65001, utf8);
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : *wide) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

TEST(LyricsText, DetectsTheEncoding) {
  // The ASSERT_NE makes sure the conversion changed the bytes, so the case labelled GBK really
  // tests detection and is not plain UTF-8 again.
  const std::string gbk = *platform::from_utf16(936, *platform::to_utf16(65001, kLyrics));
  ASSERT_NE(gbk, kLyrics);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8", kLyrics},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + kLyrics},
      {"GBK", gbk},
      {"UTF-16LE", utf16(kLyrics, false)},
      {"UTF-16BE", utf16(kLyrics, true)},
  };
  for (const auto& c : cases) EXPECT_EQ(lyrics_from_file_bytes(c.bytes), kExpected) << c.name;
}

TEST(LyricsText, WritesEveryLineBreakAsCrLfAndEndsTheLastLine) {
  // Lone CR, LF and CR LF each become one CR LF, so "\r\r\n" counts as two breaks. NUL bytes are
  // dropped, and a final line without a break gets one.
  EXPECT_EQ(normalize_lyrics("a\r\nb\nc\rd"), "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(normalize_lyrics("a\r\r\nb\n\n"), "a\r\n\r\nb\r\n\r\n");
  EXPECT_EQ(normalize_lyrics(std::string("a\0b", 3)), "ab\r\n");
}

TEST(LyricsText, BlankTextIsNoLyrics) {
  EXPECT_EQ(lyrics_from_file_bytes(""), std::nullopt);
  EXPECT_EQ(lyrics_from_file_bytes("\xEF\xBB\xBF \r\n\t"), std::nullopt);
  // Text that is only a NUL and a line break counts as blank.
  EXPECT_EQ(normalize_lyrics(std::string("\0\n", 2)), std::nullopt);
}

TEST(LyricsText, DamagedBytesComeOutAsWellFormedText) {
  // An odd trailing byte in UTF-16, a lone surrogate, and bytes GBK cannot read.
  EXPECT_EQ(lyrics_from_file_bytes(std::string("\xFF\xFE"
                                               "a\0b",
                                               5)),
            "a\r\n");
  EXPECT_EQ(lyrics_from_file_bytes(std::string("\xFF\xFE\x00\xD8x\0", 6)), "\xEF\xBF\xBDx\r\n");
  const auto text = lyrics_from_file_bytes("ok \x80\xFF");
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("ok "));
}

}  // namespace
}  // namespace sonvela::catalog
