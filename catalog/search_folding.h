#pragma once
// The form in which titles, singers and search words are compared, so that a
// search ignores letter case in every script, accents (é is e), compatibility
// forms (full-width Latin letters, the ideographic space, ligatures) and the
// difference between Traditional and Simplified Chinese characters.

#include <string>
#include <string_view>
#include <vector>

namespace sonvela::catalog {

// Unicode NFKC case folding of UTF-8 text, without combining accents, with
// Traditional Chinese characters as their Simplified forms; ill-formed bytes
// count as U+FFFD. Plain ASCII is only lower-cased.
std::string fold_for_search(std::string_view utf8);

// How Chinese characters in already folded text read in Latin letters: every
// run of Han characters as its pinyin syllables written together ("晚风" ->
// "wanfeng") and as their initials ("wf"), the runs separated by spaces.
// Both are empty when the text holds no Han character.
struct PinyinReading {
  std::string syllables;
  std::string initials;
};
PinyinReading pinyin_reading(std::string_view folded);

// The words of already folded text: runs of characters between white space
// and control characters, in order, without empty words.
std::vector<std::string> search_words(std::string_view folded);

}  // namespace sonvela::catalog
