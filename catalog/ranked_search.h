#pragma once
// One search of one library, ranked and produced as far as the pages asked
// for so far: songs whose title is the input, then titles that begin with
// it, then songs with every word in the title or singer, then the rest (album,
// file and folder names, pinyin); path order within each group. Each group is
// walked lazily, so a page costs about the same wherever it lies.

#include "catalog/library.h"
#include "catalog/word_match_scan.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::catalog {

class RankedSearch {
 public:
  // `input` as typed; folded here.
  RankedSearch(const Library& library, std::string_view input);

  // The track indexes ranked [first, first + count), fewer at the end.
  // Safe to call from several threads.
  std::vector<std::uint32_t> page(std::size_t first, std::size_t count);

  // The normalized words of the input, by which searches are shared.
  const std::string& phrase() const { return phrase_; }

 private:
  enum class Group { exact, prefix, title_or_singer, rest, done };

  bool produce_one();
  std::optional<std::uint32_t> next_in_group();
  bool title_has_prefix(std::uint32_t track) const;
  bool title_or_singer_holds_words(std::uint32_t track) const;

  const Library* library_;
  std::string phrase_;
  std::vector<std::string> words_;
  std::shared_ptr<const WordMatchPlan> plan_;

  std::mutex mutex_;
  std::vector<std::uint32_t> results_;
  Group group_ = Group::exact;
  std::size_t exact_begin_ = 0;           // in library.by_title()
  std::size_t exact_end_ = 0;
  std::size_t prefix_end_ = 0;
  std::vector<std::uint32_t> prefix_few_;  // the prefix group, when it is small
  std::size_t position_ = 0;               // in the group's range or list
  std::unique_ptr<WordMatchScan> scan_;
};

}  // namespace sonvela::catalog
