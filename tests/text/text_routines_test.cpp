/*
 * Table tests for the byte-text routines: replacing find/replacement pairs under count,
 * start-position and case options, cutting text before, between and after markers, Base64
 * encoding, and looking up or de-duplicating list items. Several cases put a GBK lead byte in
 * front of ASCII to check that a search never starts on a trail byte and that only ASCII letters
 * fold. Failing cases print their texts through shown, so non-ASCII bytes read as \xHH.
 */
#include <gtest/gtest.h>

#include "shown_text.h"
#include "text/base64.h"
#include "text/replace_pairs.h"
#include "text/text_list.h"
#include "text/text_slices.h"

using namespace sonvela;
using namespace sonvela::text;
using sonvela::text::testing::shown;

TEST(ReplacePairs, OptionsTable) {
  struct Case {
    const char* text;
    // Braced as {count, start_position, case_sensitive}. A nullopt count replaces all and 0
    // replaces none. The start position is one-based, so {nullopt, 5, false} on "aaaaaa" changes
    // only the fifth and sixth a, giving "aaaabb".
    ReplacePairsOptions options;
    const char* find;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"a-a-a", {}, "a", "b", "b-b-b"},
      {"a-a-a", {1, 1, false}, "a", "b", "b-a-a"},
      {"a-a-a", {0, 1, false}, "a", "b", "a-a-a"},
      {"aaaaaa", {std::nullopt, 5, false}, "a", "b", "aaaabb"},
      {"aaaaaa", {std::nullopt, 0, false}, "a", "b", "bbbbbb"},
      {"aaa", {std::nullopt, 9, false}, "a", "b", "aaa"},
      {"abc", {}, "", "x", "abc"},
      {"NULL,Null,null,", {}, "null,", "N", "NNN"},
      {"NULL,", {std::nullopt, 1, true}, "null,", "N", "NULL,"},
      // Only ASCII letters fold: the GBK pair B0 41 is not B0 61.
      {"\xB0"
       "A",
       {},
       "\xB0"
       "a",
       "x",
       "\xB0"
       "A"},
      // A match never starts on a trail byte.
      {"\x81"
       "ab",
       {},
       "ab",
       "x",
       "\x81"
       "ab"},
      // Case-sensitive with a replacement of the find text's length: a count
      // and a start position still hold.
      {"a-a-a", {2, 1, true}, "a", "b", "b-b-a"},
      {"a-a-a-a", {1, 3, true}, "a", "b", "a-b-a-a"},
      {"\x81"
       "a-a",
       {1, 1, true},
       "a",
       "b",
       "\x81"
       "a-b"},
  };
  for (const auto& c : cases) {
    const std::string count = c.options.count ? std::to_string(*c.options.count) : "all";
    EXPECT_EQ(replace_pairs(c.text, c.options, c.find, c.replacement), c.expected)
        << shown(c.find) << " -> " << shown(c.replacement) << " in " << shown(c.text) << ", count "
        << count << ", from " << c.options.start_position
        << (c.options.case_sensitive ? ", case-sensitive" : "");
  }
}

TEST(ReplacePairs, PairsApplyInOrderOnEachOthersResult) {
  // Each pair runs on the previous pair's result: "abc" becomes "bbc", then "ccc", then "ddd".
  EXPECT_EQ(replace_pairs("abc", {}, "a", "b", "b", "c", "c", "d"), "ddd");
  // A pair with an empty find text changes nothing, and later pairs still run.
  EXPECT_EQ(replace_pairs("abc", {}, "x", "y", "", "z", "c", "C"), "abC");
}

TEST(TextBeforeBetween, Table) {
  EXPECT_EQ(text_before("Set-Cookie: a=1", ": "), "Set-Cookie");
  EXPECT_EQ(text_before(": x", ": "), "");
  EXPECT_EQ(text_before("abc", "x"), "");
  // The third argument is a one-based start position: from 3 the first ":" is at 4, leaving "a:b".
  EXPECT_EQ(text_before("a:b:c", ":", 3), "a:b");
  EXPECT_EQ(text_before("aXbx", "x", 1, true), "a");
  EXPECT_EQ(text_between("Set-Cookie: a=1; path=/", "Set-Cookie:", ";"), " a=1");
  EXPECT_EQ(text_between("k=\"v\"", std::string("=") + kQuoteMarker, kQuoteMarker), "v");
  EXPECT_EQ(text_between("abc", "a", "b"), "");
  EXPECT_EQ(text_between("abc", "x", "c"), "");
  EXPECT_EQ(text_between("abc", "a", "x"), "");
  // From position 3 the search skips "[1]" and cuts "2" out of "[2]".
  EXPECT_EQ(text_between("[1][2]", "[", "]", 3), "2");
}

TEST(TextAfterLast, Table) {
  EXPECT_EQ(text_after_last("a]b]c", "]"), "c");
  EXPECT_EQ(text_after_last("a]b]", "]"), "");
  EXPECT_EQ(text_after_last("abc", "]"), "");
  // The last "aa" in "aaaa" ends the text, so nothing follows it.
  EXPECT_EQ(text_after_last("aaaa", "aa"), "");
  EXPECT_EQ(text_after_last("xaaay", "aa"), "y");
  // The "]" after 81 is that lead byte's trail byte, so the last real "]" is the first one.
  EXPECT_EQ(text_after_last("a]\x81]z", "]"), "\x81]z");
}

TEST(Base64, Rfc4648Vectors) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {"user:password", "dXOdmcazLCVlf29zKA=="}};
  for (const auto& c : cases) EXPECT_EQ(base64_encode(Text(c.in).to_bytes()), c.out);
  EXPECT_EQ(base64_encode(Bytes{0, 0xFF, 0xFE}), "AP/+");
}

TEST(TextList, IndexAndJoinUnique) {
  // Indices are one-based and give the first equal item; matching is case-sensitive, and a miss
  // gives -1.
  EXPECT_EQ(index_of_text({"a", "b", "a"}, "a"), 1);
  EXPECT_EQ(index_of_text({"a", "b"}, "b"), 2);
  EXPECT_EQ(index_of_text({"a", "b"}, "B"), -1);
  EXPECT_EQ(index_of_text({}, ""), -1);
  // Items split on the separator; repeats drop and first occurrences keep their order.
  EXPECT_EQ(join_unique("a=1; a=1", "; "), "a=1");
  EXPECT_EQ(join_unique("a=1; a=2; a=1", "; "), "a=1; a=2");
  EXPECT_EQ(join_unique("", "; "), "");
  EXPECT_EQ(join_unique("x", "; "), "x");
}
