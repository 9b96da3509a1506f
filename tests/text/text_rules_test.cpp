#include "text/text_rules.h"

#include <gtest/gtest.h>

#include <ostream>

#include "shown_text.h"
#include "text/text.h"

using namespace sonvela;
using namespace sonvela::text;
using sonvela::text::testing::shown;

// GBK bytes used below: 音 = D2 F4; a character whose trail byte is "[" = 81 5B;
// one whose trail byte is "]" = 81 5D; one whose trail byte is "A" = B0 41.

TEST(TextType, CutsAtFirstNulAndMissingEqualsEmpty) {
  EXPECT_EQ(Text(std::string_view("ab\0cd", 5)).size(), 2u);
  EXPECT_EQ(Text::from_bytes(Bytes{'x', 0, 'y'}), "x");
  EXPECT_EQ(Text(static_cast<const char*>(nullptr)), Text());
  Text t = "a";
  t += std::string_view("b\0c", 3);
  EXPECT_EQ(t, "ab");
}

struct FindCase {
  const char* subject;
  const char* pattern;
  int start;
  bool ignore_case;
  int expected;
};

// A failing case names itself, bytes escaped.
void PrintTo(const FindCase& c, std::ostream* out) {
  *out << "find " << shown(c.pattern) << " in " << shown(c.subject) << " from " << c.start
       << (c.ignore_case ? ", any case" : "") << ": " << c.expected;
}

class FindText : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindText, FindsByCharacters) {
  const auto& c = GetParam();
  EXPECT_EQ(find_text(c.subject, c.pattern, c.start, c.ignore_case), c.expected)
      << ::testing::PrintToString(c);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindText,
    ::testing::Values(FindCase{"hello", "l", 1, false, 3}, FindCase{"hello", "l", 4, false, 4},
                      FindCase{"hello", "x", 1, false, -1}, FindCase{"hello", "", 1, false, 1},
                      FindCase{"", "", 1, false, -1}, FindCase{"hello", "LL", 1, false, -1},
                      FindCase{"hello", "LL", 1, true, 3}, FindCase{"hello", "l", 0, false, 3},
                      FindCase{"hello", "l", -7, false, 3}, FindCase{"hello", "o", 99, false, -1},
                      // "[" as a trail byte is not found; the real one after it is.
                      FindCase{"\x81[x[", "[", 1, false, 4},
                      // a match may not start on the trail byte "A" of B0 41
                      FindCase{"\xB0"
                               "Aa",
                               "a", 1, true, 3},
                      FindCase{"\xB0"
                               "A",
                               "A", 1, false, -1},
                      // case folding never touches a trail byte: B0 41 is not B0 61
                      FindCase{"\xB0"
                               "A",
                               "\xB0"
                               "a",
                               1, true, -1},
                      FindCase{"x\xD2\xF4", "\xD2\xF4", 1, false, 2},
                      // a lone lead byte at the end is a character of its own
                      FindCase{"ab\xD2", "\xD2", 1, false, 3}));

TEST(FindLastText, OverlappingAndCharacterAligned) {
  EXPECT_EQ(find_last_text("aaaa", "aa"), 3);
  EXPECT_EQ(find_last_text("a]b]", "]"), 4);
  EXPECT_EQ(find_last_text("a]\x81]", "]"), 2);
  EXPECT_EQ(find_last_text("abc", ""), -1);
  EXPECT_EQ(find_last_text("ab", "abc"), -1);
}

TEST(ReplaceText, OnePassWithoutRescanning) {
  EXPECT_EQ(replace_text("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(replace_text("abab", "ab", "b"), "bb");
  EXPECT_EQ(replace_text("xAx", "a", "-", -1, 1, true), "x-x");
  EXPECT_EQ(replace_text("xAx", "a", "-", -1, 1, false), "xAx");
  EXPECT_EQ(replace_text("a.a.a", ".", "", 1), "aa.a");
  EXPECT_EQ(replace_text("a.a.a", ".", "-", 2), "a-a-a");
  EXPECT_EQ(replace_text("\x81\\u\\u", "\\u", "%u"), "\x81\\u%u");
  EXPECT_EQ(replace_text("aaaa", "a", "b", -1, 3), "aabb");
  EXPECT_EQ(replace_text("\x81[[", "[", "("), "\x81[(");
}

TEST(TrimAndSpaces, BothKindsOfSpace) {
  EXPECT_EQ(trim_text("  a b  "), "a b");
  EXPECT_EQ(trim_text("\xA1\xA1 a \xA1\xA1"), "a");
  EXPECT_EQ(trim_text("\ta\r\n "), "\ta\r\n");
  EXPECT_EQ(trim_text("   "), "");
  // A1 A1 that straddles two characters is not a space: B0 A1 then A1 xx.
  EXPECT_EQ(trim_text("\xB0\xA1\xA1\x41"), "\xB0\xA1\xA1\x41");
  EXPECT_EQ(remove_spaces(" q=hello world\xA1\xA1;\t"), "q=helloworld;\t");
}

TEST(SplitText, EmptyPieceRules) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_text("", ";"), V{});
  EXPECT_EQ(split_text("a;b", ";"), (V{"a", "b"}));
  EXPECT_EQ(split_text("a;b;", ";"), (V{"a", "b"}));
  EXPECT_EQ(split_text(";a;;b", ";"), (V{"", "a", "", "b"}));
  EXPECT_EQ(split_text(";", ";"), (V{""}));
  EXPECT_EQ(split_text("a\r\nb", "\r\n"), (V{"a", "b"}));
  EXPECT_EQ(split_text("\x81;x", ";"), (V{"\x81;x"}));
}

TEST(LeftRight, Bounds) {
  EXPECT_EQ(left_text("abc", 0), "");
  EXPECT_EQ(left_text("abc", -3), "");
  EXPECT_EQ(left_text("abc", 2), "ab");
  EXPECT_EQ(left_text("abc", 9), "abc");
  EXPECT_EQ(right_text("abc", 2), "bc");
  EXPECT_EQ(right_text("abc", 9), "abc");
  EXPECT_EQ(right_text("abc", 0), "");
}
