#include "text/url_encode.h"

#include <gtest/gtest.h>

#include "text/code_page_conversion.h"

using namespace sonvela;
using namespace sonvela::text;

TEST(UrlEncode, DefaultKeywordAsUtf8) {
  EXPECT_EQ(url_encode("\xB6\xB6\xD2\xF4\xC8\xC8\xB8\xE8", true, true),
            "%E6%8A%96%E9%9F%B3%E7%83%AD%E6%AD%8C");
}

TEST(UrlEncode, FlagsTable) {
  struct Case {
    const char* in;
    bool keep_safe, as_utf8;
    const char* out;
  } cases[] = {
      {"", true, true, ""},
      {"", false, false, ""},
      {"abc", false, false, "%61%62%63"},
      {" /_~*", true, true, "%20%2F%5F%7E%2A"},
      {"aZ9-.", true, true, "aZ9-."},
      {"a b/c", true, true, "a%20b%2Fc"},
      {"+", true, false, "%2B"},
      {"\xD2\xF4", true, false, "%D2%F4"},
      {"\n", true, false, "%0A"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_encode(c.in, c.keep_safe, c.as_utf8), c.out) << c.in;
}

TEST(UrlEncode, EveryByteWithKeepSafe) {
  int passed = 0;
  for (int b = 1; b <= 255; ++b) {
    const char in[2] = {static_cast<char>(b), 0};
    const Text out = url_encode(in, true, false);
    const bool safe = b == '-' || b == '.' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
                      (b >= 'a' && b <= 'z');
    if (safe) {
      EXPECT_EQ(out, in);
      ++passed;
    } else {
      char expect[4];
      std::snprintf(expect, sizeof expect, "%%%02X", b);
      EXPECT_EQ(out, expect) << b;
    }
  }
  EXPECT_EQ(passed, 64);
}

TEST(CodePages, Utf16BufferRules) {
  const Bytes wide = multibyte_to_utf16("\xB6\xB6\xD2\xF4", 936);  // 2 characters
  ASSERT_EQ(wide.size(), 6u);
  EXPECT_EQ(wide[0], 0x96);
  EXPECT_EQ(wide[1], 0x62);  // U+6296
  EXPECT_EQ(wide[4], 0);
  EXPECT_EQ(wide[5], 0);
  EXPECT_TRUE(multibyte_to_utf16("").empty());
  EXPECT_TRUE(multibyte_to_utf16("abc", 12345).empty());  // unknown code page
  EXPECT_EQ(utf16_to_multibyte(wide, 0), "\xB6\xB6\xD2\xF4");
  EXPECT_EQ(utf16_to_multibyte(Bytes{}, 0), "");
  EXPECT_EQ(ansi_to_utf8("plain ascii"), "plain ascii");
}

TEST(CodePages, UnmappableCharactersBecomeBestFitOrQuestionMark) {
  // U+00E4 has no GBK form and no best fit to a GBK character: "?" or a
  // best-fit letter, never an empty or cut text.
  const Text out = wide_to_ansi(u"x\u00E4y");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(out[2], 'y');
  // A character outside the BMP with no mapping.
  EXPECT_EQ(wide_to_ansi(u"\U0001F3B5").view(), "?");
  // Invalid GBK never crashes and keeps the valid parts.
  const std::u16string w = ansi_to_wide("a\x81");
  EXPECT_EQ(w[0], u'a');
  EXPECT_EQ(wide_to_ansi(u"\u6296"), "\xB6\xB6");
}

TEST(CodePages, Cp936IsMicrosoftsTable) {
  // 0x80 is the euro sign in Microsoft's 936 and has no meaning in plain GBK.
  EXPECT_EQ(ansi_to_wide("\x80"), u"\u20AC");
  // Code page 1 (OEM) is 936 too.
  EXPECT_EQ(utf16_to_multibyte(multibyte_to_utf16("\xD2\xF4", 1), 1), "\xD2\xF4");
}

TEST(UrlEncode, Utf8RoadEqualsEscapingTheUtf8Text) {
  // Invalid GBK, a lone lead byte, the euro byte, characters outside GBK's
  // ideograph block and a run of them whose UTF-8 outgrows the conversion's
  // count all take the same road as ansi_to_utf8 would.
  for (const char* in : {"\x81", "a\x81", "\x80\xFF\xFE", "\xA1\xA1 \xD2\xF4", "\xA8\xA2x",
                         "\x82\x30", "\xA1\xA1\xA1\xA1\xA1\xA1", "x\xD2\xF4\x81"}) {
    EXPECT_EQ(url_encode(in, true, true), url_encode(ansi_to_utf8(in), true, false)) << in;
    EXPECT_EQ(url_encode(in, false, true), url_encode(ansi_to_utf8(in), false, false)) << in;
  }
}
