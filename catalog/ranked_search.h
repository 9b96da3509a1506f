#pragma once
// One search of one library, ranked and produced as far as the pages asked
// for so far: songs whose title is the input, then titles that begin with
// it, then songs with every word in the title or singer, then the rest (album,
// file and folder names, pinyin); path order within each group. Each group is
// walked lazily, so a page costs about the same wherever it lies. A layered
// library is searched in its base and its changes at once, the two merged
// group by group in path order.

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

// The ranked matches in one indexed library (not a layered one), one at a time.
class RankedLayer {
 public:
  enum class Group { exact, prefix, title_or_singer, rest, done };
  struct Match {
    Group group;
    std::uint32_t track;
  };

  // `words` folded, sorted and without repeats; `phrase` the words in input order.
  RankedLayer(const Library& library, const std::vector<std::string>& words,
              const std::string& phrase);
  std::optional<Match> next();

 private:
  std::optional<std::uint32_t> next_in_group();
  bool title_has_prefix(std::uint32_t track) const;
  bool title_or_singer_holds_words(std::uint32_t track) const;

  const Library* library_;
  const std::vector<std::string>* words_;
  const std::string* phrase_;
  std::shared_ptr<const WordMatchPlan> plan_;
  Group group_ = Group::exact;
  std::size_t exact_begin_ = 0;  // in library.by_title()
  std::size_t exact_end_ = 0;
  std::size_t prefix_end_ = 0;
  std::vector<std::uint32_t> prefix_few_;  // the prefix group, when it is small
  std::size_t position_ = 0;               // in the group's range or list
  std::unique_ptr<WordMatchScan> scan_;
};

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
  // A layer's next match, as a position in the searched library.
  struct Head {
    std::optional<RankedLayer::Match> match;
    bool started = false;
  };
  bool produce_one();
  void advance(std::size_t layer);

  const Library* library_;
  std::string phrase_;
  std::vector<std::string> words_;

  std::mutex mutex_;
  std::vector<std::uint32_t> results_;
  std::vector<RankedLayer> layers_;  // the library, or its base and its changes
  std::vector<Head> heads_;
};

}  // namespace sonvela::catalog
