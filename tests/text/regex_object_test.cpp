#include "text/regex_object.h"

#include <gtest/gtest.h>

#include <string>

using namespace sonvela;
using namespace sonvela::text;

namespace {

// The search's result pattern: five lazy groups for title, author, lrc, url, pic.
const char* const kResultPattern =
    R"j(title":"(.*?)","author":"(.*?)","lrc":"(.*?)","url":"(.*?)","pic":"(.*?)"})j";

// Two results as the service writes them; the first title is GBK 抖音.
const char* const kTwoResults =
    R"j({"code":200,"data":[{"type":"qq","link":"l1","songid":"1","title":"\u6296)j"
    "\xD2\xF4"
    R"j(","author":"A","lrc":"[00:01.00]la","url":"http:\/\/u\/1.mp3","pic":"http:\/\/p\/1.jpg"},)j"
    R"j({"type":"qq","link":"l2","songid":"2","title":"Two","author":"B","lrc":"","url":"u2","pic":"p2"}]})j";

class RegexObjectEngines : public ::testing::TestWithParam<RegexEngine> {};

INSTANTIATE_TEST_SUITE_P(Both, RegexObjectEngines,
                         ::testing::Values(RegexEngine::automatic, RegexEngine::interpreter));

TEST_P(RegexObjectEngines, ResultPatternReadsFieldsWithOneBasedIndices) {
  RegexObject re(GetParam());
  ASSERT_EQ(std::string(kResultPattern).size(), 74u);
  ASSERT_TRUE(re.create(kResultPattern, kTwoResults));
  ASSERT_EQ(re.match_count(), 2);
  EXPECT_EQ(re.sub_match_count(), 5);
  EXPECT_EQ(re.sub_match_text(1, 1), "\\u6296\xD2\xF4");
  EXPECT_EQ(re.sub_match_text(1, 2), "A");
  EXPECT_EQ(re.sub_match_text(1, 3), "[00:01.00]la");
  EXPECT_EQ(re.sub_match_text(1, 4), "http:\\/\\/u\\/1.mp3");
  EXPECT_EQ(re.sub_match_text(1, 5), "http:\\/\\/p\\/1.jpg");
  EXPECT_EQ(re.sub_match_text(2, 1), "Two");
  EXPECT_EQ(re.sub_match_text(2, 3), "");
  EXPECT_EQ(re.sub_match_text(2, 5), "p2");
  EXPECT_EQ(re.match_text(2), R"j(title":"Two","author":"B","lrc":"","url":"u2","pic":"p2"})j");
  // Out of range on either index.
  EXPECT_EQ(re.sub_match_text(1, 0), "");
  EXPECT_EQ(re.sub_match_text(1, 6), "");
  EXPECT_EQ(re.sub_match_text(3, 1), "");
  EXPECT_EQ(re.sub_match_text(0, 1), "");
  EXPECT_EQ(re.sub_match_text(-1, 1), "");
  EXPECT_EQ(re.match_text(0), "");
  EXPECT_EQ(re.match_text(3), "");
  EXPECT_EQ(re.pattern_text(), kResultPattern);
}

TEST_P(RegexObjectEngines, OptionsAndDialect) {
  struct Case {
    const char* pattern;
    const char* subject;
    bool case_sensitive, multiline, global, quote_marker;
    int count;
    const char* first;  // text of match 1
  } cases[] = {
      // Letter case is ignored by default, also in the JSON keys.
      {kResultPattern, R"j("TITLE":"t","AUTHOR":"a","LRC":"l","URL":"u","PIC":"p"})j", false, true,
       true, false, 1, R"j(TITLE":"t","AUTHOR":"a","LRC":"l","URL":"u","PIC":"p"})j"},
      {kResultPattern, R"j("TITLE":"t","AUTHOR":"a","LRC":"l","URL":"u","PIC":"p"})j", true, true,
       true, false, 0, ""},
      // Greek letters fold too (GBK alpha and capital Alpha).
      {"\xA6\xC1", "x\xA6\xA1", false, true, true, false, 1, "\xA6\xA1"},
      // A lazy group never runs past a line feed, but "." takes a CR.
      {kResultPattern,
       "\"title\":\"a\nb\",\"author\":\"a\",\"lrc\":\"l\",\"url\":\"u\",\"pic\":\"p\"}", false,
       true, true, false, 0, ""},
      {"a.b", "a\rb", false, true, true, false, 1, "a\rb"},
      {"a.b", "a\nb", false, true, true, false, 0, ""},
      // Global off: at most one match.
      {kResultPattern, kTwoResults, false, true, false, false, 1, nullptr},
      {"a", "aaa", false, true, false, false, 1, "a"},
      // The quote marker stands for a double quote only when asked for.
      {"#\xD2\xFD\xBA\xC5(.*?)#\xD2\xFD\xBA\xC5", "say \"hi\"", false, true, true, true, 1,
       "\"hi\""},
      {"#\xD2\xFD\xBA\xC5(.*?)#\xD2\xFD\xBA\xC5", "say \"hi\"", false, true, true, false, 0, ""},
      // ^ and $ at line feeds only in multiline mode; $ never before a final LF otherwise.
      {"^b", "a\nb", false, true, true, false, 1, "b"},
      {"^b", "a\nb", false, false, true, false, 0, ""},
      {"a$", "a\n", false, false, true, false, 0, ""},
      {"a$", "a\n", false, true, true, false, 1, "a"},
      {"a$", "a\r\n", false, true, true, false, 0, ""},
      // ECMAScript escapes: \uHHHH, \xHH, a letter without its digits, an unknown escape.
      {"\\u4e2d", "x\xD6\xD0", false, true, true, false, 1, "\xD6\xD0"},
      {"\\x41", "A", true, true, true, false, 1, "A"},
      {"\\u", "u", true, true, true, false, 1, "u"},
      {"\\y", "y", true, true, true, false, 1, "y"},
      // A back-reference to a group that took no part matches the empty text.
      {"(a)?\\1b", "b", false, true, true, false, 1, "b"},
      {"(\\1+)x", "ax", false, true, true, false, 1, "x"},
      // [^] is any character, [] none.
      {"[^]", "\n", false, true, true, false, 1, "\n"},
      {"[]", "a", false, true, true, false, 0, ""},
      // Lazy and greedy, lookahead.
      {"<(.*?)>", "<a><b>", false, true, true, false, 2, "<a>"},
      {"<(.*)>", "<a><b>", false, true, true, false, 1, "<a><b>"},
      {"a(?=b)", "acab", false, true, true, false, 1, "a"},
      // After an empty match the next try starts one character on.
      {"x*", "axb", false, true, true, false, 4, ""},
      // No match at all.
      {kResultPattern, "<html>error</html>", false, true, true, false, 0, ""},
      {"a", "", false, true, true, false, 0, ""},
  };
  for (const auto& c : cases) {
    RegexObject re(GetParam());
    EXPECT_TRUE(
        re.create(c.pattern, c.subject, c.case_sensitive, c.multiline, c.global, c.quote_marker))
        << c.pattern << " on " << c.subject;
    EXPECT_EQ(re.match_count(), c.count) << c.pattern << " on " << c.subject;
    if (c.first) {
      EXPECT_EQ(re.match_text(1), c.first) << c.pattern << " on " << c.subject;
    }
    if (c.count == 0) {
      EXPECT_EQ(re.sub_match_count(), 0);
    }
  }
}

TEST_P(RegexObjectEngines, InvalidPatternLeavesEverythingEmpty) {
  for (const char* pattern : {"(", "a**", "[z-a]", "(?<", "\\", "a\\\\\\"}) {
    RegexObject re(GetParam());
    EXPECT_FALSE(re.create(pattern, "some (text)")) << pattern;
    EXPECT_EQ(re.match_count(), 0);
    EXPECT_EQ(re.sub_match_count(), 0);
    int position = 7;
    EXPECT_EQ(re.match_text(1, &position), "");
    EXPECT_EQ(position, -1);
    EXPECT_EQ(re.sub_match_text(1, 1), "");
    EXPECT_EQ(re.replace("x"), "");
    EXPECT_EQ(re.pattern_text(), pattern);
  }
}

TEST(RegexObject, BeforeCreateEverythingIsEmpty) {
  const RegexObject re;
  EXPECT_EQ(re.pattern_text(), "");
  EXPECT_EQ(re.match_count(), 0);
  EXPECT_EQ(re.sub_match_count(), 0);
  EXPECT_EQ(re.match_text(1), "");
  EXPECT_EQ(re.replace("x"), "");
}

TEST(RegexObject, SecondCreateStartsAfresh) {
  RegexObject re;
  ASSERT_TRUE(re.create("(b)", "abc"));
  EXPECT_EQ(re.sub_match_text(1, 1), "b");
  EXPECT_FALSE(re.create("(", "abc"));
  EXPECT_EQ(re.match_count(), 0);
  EXPECT_EQ(re.sub_match_text(1, 1), "");
  ASSERT_TRUE(re.create("c", "abcc"));
  EXPECT_EQ(re.match_count(), 2);
  EXPECT_EQ(re.sub_match_count(), 0);
  EXPECT_EQ(re.pattern_text(), "c");
}

TEST(RegexObject, PositionsAreByteOffsetsInTheSubjectText) {
  RegexObject re;
  // 中 is two bytes but one UTF-16 unit; the second "a" is at byte 3.
  ASSERT_TRUE(re.create("a",
                        "\xD6\xD0"
                        "aa"));
  int position = 0;
  EXPECT_EQ(re.match_text(1, &position), "a");
  EXPECT_EQ(position, 2);
  EXPECT_EQ(re.match_text(2, &position), "a");
  EXPECT_EQ(position, 3);
  EXPECT_EQ(re.match_text(3, &position), "");
  EXPECT_EQ(position, -1);

  ASSERT_TRUE(re.create("x(y)?(b)", "\xD6\xD0xb"));
  EXPECT_EQ(re.match_text(1, &position), "xb");
  EXPECT_EQ(position, 2);
  EXPECT_EQ(re.sub_match_text(1, 1, &position), "");  // took no part
  EXPECT_EQ(position, -1);
  EXPECT_EQ(re.sub_match_text(1, 2, &position), "b");
  EXPECT_EQ(position, 3);
  EXPECT_EQ(re.sub_match_text(1, 3, &position), "");
  EXPECT_EQ(position, -1);
  EXPECT_EQ(re.sub_match_count(), 2);
}

TEST(RegexObject, ReplaceExpandsGroupReferences) {
  struct Case {
    const char* pattern;
    const char* subject;
    bool global;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"(\\w+)@(\\w+)", "a@b c@d", true, "$2@$1", "b@a d@c"},
      {"(\\w+)@(\\w+)", "a@b c@d", false, "$2@$1", "b@a c@d"},
      {"b", "abc", true, "[$&]", "a[b]c"},
      {"b", "abc", true, "$$", "a$c"},
      {"b", "abc", true, "$1$", "a$1$c"},  // no group 1; a final "$" stays
      {"(x)?b", "abc", true, "<$1>", "a<>c"},
      {"b", "abc", true, "", "ac"},
      {"z", "abc", true, "y", "abc"},
      {"\xD6\xD0",
       "a\xD6\xD0"
       "b",
       true, "($&)", "a(\xD6\xD0)b"},
      {"x*", "ab", true, "-", "-a-b-"},
  };
  for (const auto& c : cases) {
    RegexObject re;
    ASSERT_TRUE(re.create(c.pattern, c.subject, false, true, c.global));
    EXPECT_EQ(re.replace(c.replacement), c.expected) << c.pattern << " / " << c.replacement;
  }
  RegexObject re;
  ASSERT_TRUE(re.create("b", "abc"));
  EXPECT_EQ(re.replace(), "ac");  // replacement left out: empty
}

TEST(RegexObject, TextsComeBackThroughTheAnsiCodePage) {
  RegexObject re;
  // A lead byte with a byte that cannot follow it converts to U+FFFD, which
  // comes back as "?".
  ASSERT_TRUE(re.create(".+", "\x81\x7F"));
  EXPECT_EQ(re.match_text(1), "?\x7F");
}

TEST(RegexObject, CopiesAndMovesKeepTheirOwnResults) {
  RegexObject re;
  ASSERT_TRUE(re.create("(b)", "abcb"));
  RegexObject copy = re;
  ASSERT_TRUE(re.create("z", "abc"));
  EXPECT_EQ(copy.match_count(), 2);
  EXPECT_EQ(copy.sub_match_text(2, 1), "b");
  EXPECT_EQ(re.match_count(), 0);
  RegexObject moved = std::move(copy);
  EXPECT_EQ(moved.match_count(), 2);
  EXPECT_EQ(moved.pattern_text(), "(b)");
}

// A group repeated twenty thousand times needs more backtracking room than
// the JIT's default stack holds: the match still succeeds.
TEST_P(RegexObjectEngines, LongRepeatedGroupsStillMatch) {
  const std::string subject = std::string(20000, 'a') + "c";
  RegexObject re(GetParam());
  ASSERT_TRUE(re.create("(a|b)*c", subject));
  EXPECT_EQ(re.match_count(), 1);
  EXPECT_EQ(re.match_text(1).str(), subject);
  EXPECT_EQ(re.sub_match_text(1, 1), "a");
}

// One result whose cover is a data: URL of megabytes: the field is read
// whole, and the other results of its page with it.
TEST_P(RegexObjectEngines, PageWithOneVeryLargeFieldMatchesEveryResult) {
  const auto result = [](int n, const std::string& pic) {
    return R"j({"title":"t)j" + std::to_string(n) +
           R"j(","author":"a","lrc":"l","url":"u","pic":")j" + pic + R"j("})j";
  };
  for (const std::size_t field_bytes : {std::size_t{1100} * 1000, std::size_t{2} << 20}) {
    const std::string large = "data:image/png;base64," + std::string(field_bytes, 'A');
    std::string page = "[";
    for (int n = 1; n <= 10; ++n) page += (n > 1 ? "," : "") + result(n, n == 4 ? large : "p");
    page += "]";
    RegexObject re(GetParam());
    EXPECT_TRUE(re.create(kResultPattern, page)) << field_bytes;
    ASSERT_EQ(re.match_count(), 10) << field_bytes;
    EXPECT_EQ(re.sub_match_text(4, 5).size(), large.size()) << field_bytes;
    EXPECT_EQ(re.sub_match_text(10, 1), "t10") << field_bytes;
  }
}

// Matches are found wherever they start, however far apart: also right at
// and just past the edges of the windows of start positions the matcher
// tries per call.
TEST_P(RegexObjectEngines, FarApartMatchesAreAllFound) {
  std::string subject;
  std::vector<int> expected_positions;
  for (const int gap : {0, 253, 254, 255, 256, 257, 510, 511, 512, 1023, 1024, 1025, 5000, 70000}) {
    subject += std::string(static_cast<std::size_t>(gap), 'x');
    expected_positions.push_back(static_cast<int>(subject.size()));
    subject += "ab";
  }
  RegexObject re(GetParam());
  ASSERT_TRUE(re.create("a(b)", subject));
  ASSERT_EQ(re.match_count(), static_cast<int>(expected_positions.size()));
  for (int i = 1; i <= re.match_count(); ++i) {
    int position = 0;
    EXPECT_EQ(re.match_text(i, &position), "ab");
    EXPECT_EQ(position, expected_positions[static_cast<std::size_t>(i - 1)]) << i;
  }
  // One match after a run of nothing, at every offset up to a few windows.
  for (std::size_t gap = 0; gap < 2048; ++gap) {
    ASSERT_TRUE(re.create("ab", std::string(gap, 'x') + "ab"));
    EXPECT_EQ(re.match_count(), 1) << gap;
  }
}

// Where a limit stops the run, the results matched before it stay.
TEST_P(RegexObjectEngines, ResultsBeforeAStoppingLimitStay) {
  std::string subject = R"j([{"title":"t1","author":"a","lrc":"l","url":"u","pic":"p"},)j"
                        R"j({"title":"t2","author":"a","lrc":"l","url":"u","pic":"p"},)j";
  // Results never closed: their groups can be split in ever more ways.
  while (subject.size() < 200 * 1024)
    subject += R"j("title":"a","author":"b","lrc":"c","url":"d","pic":"e)j";
  subject += "}";
  RegexObject re(GetParam());
  EXPECT_FALSE(re.create(kResultPattern, subject));
  ASSERT_EQ(re.match_count(), 2);
  EXPECT_EQ(re.sub_match_text(2, 1), "t2");
  EXPECT_EQ(re.replace("x"), "");  // no replacement over a run cut short
}

// A subject built to make a backtracking matcher scan to its end from every
// one of its many start positions, and one whose fields can be split in
// ever more ways. Neither may hang: each comes back with no match. (Their
// time is measured in the benchmarks.)
TEST_P(RegexObjectEngines, HostileSubjectsEndWithoutMatches) {
  std::string repeated_keys;
  while (repeated_keys.size() < 200 * 1024) repeated_keys += R"j("title":")j";
  repeated_keys += "}";
  std::string unclosed;
  while (unclosed.size() < 200 * 1024)
    unclosed += R"j("title":"a","author":"b","lrc":"c","url":"d","pic":"e)j";
  unclosed += "}";
  for (const std::string* subject : {&repeated_keys, &unclosed}) {
    RegexObject re(GetParam());
    re.create(kResultPattern, *subject);
    EXPECT_EQ(re.match_count(), 0);
    EXPECT_EQ(re.sub_match_text(1, 1), "");
  }
  // Where the matcher gives up rather than proving there is no match,
  // create says so.
  RegexObject re(GetParam());
  EXPECT_FALSE(re.create(kResultPattern, unclosed));
}

}  // namespace
