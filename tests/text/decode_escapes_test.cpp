#include "text/decode_escapes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/code_page_conversion.h"
#include "text/script_string_literal.h"
#include "text/unescape.h"
#include "text/unescape_script.h"
#include "text/unicode_bytes_to_text.h"

using namespace sonvela;
using namespace sonvela::text;

namespace {

std::string hex(std::string_view s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(DecodeEscapes, ScriptPathTable) {
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      // 抖音热歌
      {"\\u6296\\u97f3\\u70ed\\u6b4c", "\xB6\xB6\xD2\xF4\xC8\xC8\xB8\xE8"},
      {"\\u6296\\u97F3", "\xB6\xB6\xD2\xF4"},
      // JSON's backslash-slash, backslash-quote and backslash-backslash.
      {"http:\\/\\/music.example\\/a\\/b.mp3", "http://music.example/a/b.mp3"},
      {"say \\\"hi\\\"", "say \"hi\""},
      {"a\\\\b", "a\\b"},
      {"end\\\\", "end\\"},
      // Percent escapes already in the field: a space, and U+00E9 (GBK A8 A6) as a
      // character, not as a byte.
      {"a%20b", "a b"},
      {"caf%E9", "caf\xA8\xA6"},
      {"%u6296", "\xB6\xB6"},
      {"%U6296 %zz %4 50%", "%U6296 %zz %4 50%"},
      // The apostrophe survives; U+2019, typed or decoded, becomes one.
      {"it's", "it's"},
      {"'+alert(1)+'", "'+alert(1)+'"},
      {"it\xA1\xAFs", "it's"},
      {"it\\u2019s", "it's"},
      {"it\\'s", "it's"},
      // Line breaks: CR LF kept, "{$}" becomes CR LF, a leading lone CR goes.
      {"a\r\nb", "a\r\nb"},
      {"\r\nab", "\r\nab"},
      {"a{$}b", "a\r\nb"},
      {"\rab", "ab"},
      {"\r", ""},
      // The script's other escapes.
      {"\\b\\f\\n\\r\\t", "\b\f\n\r\t"},
      {"\\v\\q\\/\\8", "vq/8"},
      {"\\x41\\x4g", "Ax4g"},
      {"\\101\\60\\400", "A0 0"},
      // JSON's escaped backslash before u: "\u" inside it still becomes "%u".
      {"\\\\u6296", "\xB6\xB6"},
      // A NUL ends the text.
      {"ab%00cd", "ab"},
      {"a\\08", "a"},
      // A trail byte 5C is no backslash: the GBK character stays whole.
      {"\x81\x5Cu0041", "\x81\x5Cu0041"},
      // A lead byte without its trail byte reads as U+FFFD ("?") and leaves
      // the closing quote alone.
      {"ab\x81", "ab?"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(decode_escapes(c.input)), hex(c.expected)) << c.input;
}

TEST(DecodeEscapes, CharactersGbkLacksComeBackBestFitOrDefault) {
  // U+00E4 from %E4 is one character, converted as one: not the byte E4.
  const Text from_percent = decode_escapes("%E4");
  EXPECT_EQ(from_percent, wide_to_ansi(u"\u00E4"));
  EXPECT_NE(from_percent, "\xE4");
  EXPECT_EQ(decode_escapes("\\ud83d\\ude00!"), wide_to_ansi(u"\U0001F600!"));
  EXPECT_EQ(decode_escapes("%uD800x"), wide_to_ansi(u"\xD800x"));
  // Step 3 takes FF and the backslash for one GBK pair and leaves "\u" alone,
  // but code page 936 reads FF as a character of its own (U+F8F5): the
  // literal then decodes the escape itself.
  EXPECT_EQ(decode_escapes("\xFF\\u0041"), wide_to_ansi(u"\xF8F5"
                                                        u"A"));
}

TEST(DecodeEscapes, TextThatBreaksTheLiteralTakesTheUtf16Fallback) {
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      // 61 62 read as one UTF-16 unit: U+6261, GBK 92 4C; the odd byte is dropped.
      {"ab\n", "\x92\x4C"},
      {"ab\\", "\x92\x4C"},
      {"ab\\\\\\", ""},  // 61 62, 5C 5C, and the odd 5C dropped
      {"ab\rc", ""},
      // A leading NUL leaves the script result empty: the fallback reads the
      // bytes of "%00ab", i.e. U+3025 U+6130 and the odd "b" dropped.
      {"%00ab", ""},
      {"%u0000", ""},
  };
  cases[2].expected = wide_to_ansi(u"\x6261\x5C5C").str();
  cases[3].expected = wide_to_ansi(u"\x6261\x630D").str();
  cases[4].expected = wide_to_ansi(u"\x3025\x6130").str();
  cases[5].expected = wide_to_ansi(u"\x7525\x3030\x3030").str();
  for (const auto& c : cases) EXPECT_EQ(hex(decode_escapes(c.input)), hex(c.expected)) << c.input;
}

TEST(UnicodeBytesToText, Table) {
  struct Case {
    Bytes data;
    std::string expected;
  } cases[] = {
      {{}, ""},
      {{0x61, 0x62}, "\x92\x4C"},
      {{0x61, 0x62, 0x63}, "\x92\x4C"},
      {{0xFF, 0xFE, 0x61, 0x62}, "\x92\x4C"},
      {{0xFF, 0xFE}, ""},
      {{0x41, 0x00, 0x42, 0x00}, "AB"},
      {{0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, "A"},
      {{0x2D, 0x4E}, "\xD6\xD0"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(unicode_bytes_to_text(c.data)), hex(c.expected));
}

TEST(ScriptStringLiteral, EscapesAndErrors) {
  struct Case {
    std::u16string source;
    std::optional<std::u16string> value;
    std::size_t end;  // position after the closing quote
  } cases[] = {
      {u"'abc' rest", u"abc", 5},
      {u"\"a'b\"", u"a'b", 5},
      {u"'a\\'b'", u"a'b", 6},
      {u"'\\u0041\\u004a\\u00'", u"AJu00", 18},
      {u"'\\x41\\x4'", u"Ax4", 9},
      // \08 is NUL then "8", \400 is \40 then "0", \777 is \77 then "7".
      {u"'\\0\\7\\08\\377\\400\\777'", std::u16string{0, 7, 0, u'8', 0xFF, u' ', u'0', u'?', u'7'},
       21},
      {u"'\\v\\a\\8\\9\\\\'", u"va89\\", 12},
      {u"'\\b\\t\\n\\f\\r'", u"\b\t\n\f\r", 12},
      {u"'x\\\xD83D\xDE00'", u"x\xD83D\xDE00", 6},
      // What does not compile: raw line terminators, a line continuation,
      // no closing quote, a final backslash escaping it.
      {u"'a\nb'", std::nullopt, 0},
      {u"'a\rb'", std::nullopt, 0},
      {u"'a\x2028'", std::nullopt, 0},
      {u"'a\x2029'", std::nullopt, 0},
      {u"'a\\\nb'", std::nullopt, 0},
      {u"'abc", std::nullopt, 0},
      {u"'abc\\'", std::nullopt, 0},
      {u"abc'", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    std::size_t position = 0;
    const auto value = read_script_string_literal(c.source, position);
    ASSERT_EQ(value.has_value(), c.value.has_value())
        << std::string(c.source.begin(), c.source.end());
    if (value) {
      EXPECT_TRUE(*value == *c.value) << std::string(c.source.begin(), c.source.end());
      EXPECT_EQ(position, c.end);
    }
  }
}

TEST(Unescape, Table) {
  struct Case {
    std::u16string input, expected;
  } cases[] = {
      {u"", u""},
      {u"%u6296%u97F3", u"\x6296\x97F3"},
      {u"%41%4a%4A", u"AJJ"},
      {u"%u00", u"%u00"},
      {u"%U0041", u"%U0041"},
      {u"%u004G%41", u"%u004GA"},
      {u"100%", u"100%"},
      {u"%%41", u"%A"},
      {u"%2541", u"%41"},  // not rescanned
      {std::u16string(u"a%00b"), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(unescape(c.input) == c.expected) << std::string(c.input.begin(), c.input.end());
}

TEST(UnescapeScript, OnlyTheOneFunctionAroundOneLiteralRuns) {
  auto statement = [](std::u16string body) {
    const std::string head(kUnescapeScriptHead), tail(kUnescapeScriptTail);
    return std::u16string(head.begin(), head.end()) + body +
           std::u16string(tail.begin(), tail.end());
  };
  EXPECT_TRUE(run_unescape_script(statement(u"a%41\\x42")) == u"aAB");
  // A literal that ends early leaves other code behind it: nothing runs.
  EXPECT_FALSE(run_unescape_script(statement(u"a'+alert(1)+'")));
  EXPECT_FALSE(run_unescape_script(statement(u"a\\")));
  EXPECT_FALSE(run_unescape_script(u"function yy(){var x='a';return unescape(x);}"));
  EXPECT_FALSE(run_unescape_script(u"function xx(){var x='a';return unescape(x);}//"));
  EXPECT_FALSE(run_unescape_script(u""));
}

}  // namespace
