#pragma once
// The songs whose search key holds every word of a search, one at a time in
// path order: the trigram lists of the words walked together, each candidate
// checked against its key. Stopping early costs nothing, so the first page of
// a common word is cheap.

#include "catalog/library.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::catalog {

// What every scan of one search needs, worked out once: the lists to walk.
class WordMatchPlan {
 public:
  // `words` folded, without duplicates, not empty.
  WordMatchPlan(const Library& library, std::vector<std::string> words);

  const Library& library() const { return *library_; }
  const std::vector<std::string>& words() const { return words_; }
  bool impossible() const { return impossible_; }
  const std::vector<std::uint32_t>& lists() const { return lists_; }
  // Sorted track lists for words too short for a trigram.
  const std::vector<std::vector<std::uint32_t>>& short_word_tracks() const {
    return short_word_tracks_;
  }
  // Words a list match does not prove: they are looked for in the key.
  const std::vector<std::string>& words_to_check() const { return words_to_check_; }

 private:
  const Library* library_;
  std::vector<std::string> words_;
  bool impossible_ = false;
  std::vector<std::uint32_t> lists_;  // smallest first
  std::vector<std::vector<std::uint32_t>> short_word_tracks_;
  std::vector<std::string> words_to_check_;
};

class WordMatchScan {
 public:
  explicit WordMatchScan(std::shared_ptr<const WordMatchPlan> plan);
  // The next matching track after the last one returned, or nullopt.
  std::optional<std::uint32_t> next();

 private:
  std::optional<std::uint32_t> next_candidate();
  bool key_holds_words(std::uint32_t track) const;

  std::shared_ptr<const WordMatchPlan> plan_;
  std::vector<NgramIndex::Cursor> cursors_;
  std::vector<std::size_t> short_positions_;
  std::uint32_t from_ = 0;
  bool done_ = false;
};

}  // namespace sonvela::catalog
