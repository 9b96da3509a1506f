// The folded forms titles and search words are compared in.

#include "catalog/search_folding.h"

#include <gtest/gtest.h>

namespace sonvela::catalog {
namespace {

TEST(SearchFolding, CaseAccentsWidthAndTraditionalCharacters) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      {"Summer BREEZE", "summer breeze"},
      {"Beyoncé", "beyonce"},
      {"Mötley Crüe", "motley crue"},
      {"ÅNGEST", "angest"},
      {"Straße", "strasse"},
      {"ＦＵＬＬ　Ｗｉｄｔｈ", "full width"},  // full-width letters and the ideographic space
      {"晚風", "晚风"},
      {"周杰倫", "周杰伦"},
      {"晚风", "晚风"},  // already Simplified
      {"ΣΊΣΥΦΟΣ", "σισυφοσ"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fold_for_search(c.text), c.folded) << c.text;
}

// Letters and unified ideographs alone take a shorter way than other text;
// an accented letter added at the end sends the same text the long way, which
// must fold it alike.
TEST(SearchFolding, LettersAndIdeographsFoldAsTheFullWayFoldsThem) {
  for (const char* text :
       {"Summer 晚風 BREEZE", "周杰倫-愛在西元前 (Live) 2004", "抖音热歌 Song 12", "臺灣 萬里長城",
        "㐀㐁 Extension A", "Tab\there", "A\x1F\x7F", "\xE6\x99",
        "abc\xFF"
        "def"}) {
    EXPECT_EQ(fold_for_search(text) + "e", fold_for_search(std::string(text) + "é")) << text;
  }
}

TEST(SearchFolding, PinyinSyllablesAndInitialsOfEachHanRun) {
  struct Case {
    const char* folded;
    const char* syllables;
    const char* initials;
  };
  const Case cases[] = {
      {"晚风", "wanfeng", "wf"},
      {"周杰伦", "zhoujielun", "zjl"},
      {"抖音热歌 · 晚风 12", "douyinrege wanfeng", "dyrg wf"},
      {"love 晴天", "qingtian", "qt"},
      {"summer", "", ""},
  };
  for (const Case& c : cases) {
    const PinyinReading reading = pinyin_reading(c.folded);
    EXPECT_EQ(reading.syllables, c.syllables) << c.folded;
    EXPECT_EQ(reading.initials, c.initials) << c.folded;
  }
}

TEST(SearchFolding, WordsSplitAtWhiteSpaceAndControlCharacters) {
  EXPECT_EQ(search_words("  wan  feng\t晚风\x1F"
                         "x "),
            (std::vector<std::string>{"wan", "feng", "晚风", "x"}));
  EXPECT_TRUE(search_words(" \t ").empty());
}

}  // namespace
}  // namespace sonvela::catalog
