#include "catalog/word_match_scan.h"

#include <string.h>

#include <algorithm>

namespace sonvela::catalog {
namespace {

// A word's lists beyond the few smallest narrow the candidates little; the
// key check settles the rest.
constexpr std::size_t kMaxListsPerWord = 4;

// The tracks whose key holds the one-byte `word`: a scan of the whole text.
std::vector<std::uint32_t> tracks_holding_byte(const Library& library, char byte) {
  std::vector<std::uint32_t> found;
  const std::string_view text = library.search_text();
  const std::vector<std::uint32_t>& starts = library.key_starts();
  const auto tracks = static_cast<std::uint32_t>(library.size());
  std::size_t from = 0;
  std::uint32_t track = 0;
  while (from < text.size()) {
    const void* hit = ::memchr(text.data() + from, byte, text.size() - from);
    if (hit == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    while (track + 1 < tracks && starts[track + 1] <= at) ++track;
    found.push_back(track);
    ++track;
    if (track >= tracks) break;
    from = starts[track];
  }
  return found;
}

// The tracks whose key holds the two-byte `word`. Every key ends with a line
// feed, so each place the word occurs starts a trigram: the union of the
// lists of trigrams that begin with it.
std::vector<std::uint32_t> tracks_holding_pair(const Library& library, std::string_view word) {
  const NgramIndex& index = library.ngrams();
  const auto [first, last] = index.lists_beginning_with(static_cast<unsigned char>(word[0]),
                                                        static_cast<unsigned char>(word[1]));
  std::vector<std::uint32_t> found;
  for (std::uint32_t list = first; list < last; ++list) {
    for (NgramIndex::Cursor cursor(index, list); !cursor.at_end(); cursor.next())
      found.push_back(cursor.value());
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace

WordMatchPlan::WordMatchPlan(const Library& library, std::vector<std::string> words)
    : library_(&library), words_(std::move(words)) {
  const NgramIndex& index = library.ngrams();
  for (const std::string& word : words_) {
    if (word.size() < NgramIndex::kGramBytes) {
      short_word_tracks_.push_back(word.size() == 1 ? tracks_holding_byte(library, word[0])
                                                    : tracks_holding_pair(library, word));
      if (short_word_tracks_.back().empty()) impossible_ = true;
      continue;
    }
    std::vector<std::uint32_t> word_lists;
    for (std::size_t i = 0; i + NgramIndex::kGramBytes <= word.size(); ++i) {
      const auto list = index.list_of(NgramIndex::gram_at(word.data() + i));
      if (!list) {
        impossible_ = true;
        return;
      }
      word_lists.push_back(*list);
    }
    std::sort(word_lists.begin(), word_lists.end());
    word_lists.erase(std::unique(word_lists.begin(), word_lists.end()), word_lists.end());
    std::sort(word_lists.begin(), word_lists.end(), [&index](std::uint32_t a, std::uint32_t b) {
      return index.list_size(a) < index.list_size(b);
    });
    if (word_lists.size() > kMaxListsPerWord) word_lists.resize(kMaxListsPerWord);
    lists_.insert(lists_.end(), word_lists.begin(), word_lists.end());
    // A word of exactly one trigram is proved by its list.
    if (word.size() > NgramIndex::kGramBytes) words_to_check_.push_back(word);
  }
  std::sort(lists_.begin(), lists_.end());
  lists_.erase(std::unique(lists_.begin(), lists_.end()), lists_.end());
  std::sort(lists_.begin(), lists_.end(), [&index](std::uint32_t a, std::uint32_t b) {
    return index.list_size(a) < index.list_size(b);
  });
}

WordMatchScan::WordMatchScan(std::shared_ptr<const WordMatchPlan> plan) : plan_(std::move(plan)) {
  done_ = plan_->impossible();
  for (const std::uint32_t list : plan_->lists())
    cursors_.emplace_back(plan_->library().ngrams(), list);
  short_positions_.assign(plan_->short_word_tracks().size(), 0);
}

// The next track at or after from_ that is in every list.
std::optional<std::uint32_t> WordMatchScan::next_candidate() {
  std::uint32_t target = from_;
  if (cursors_.empty() && short_positions_.empty()) return std::nullopt;
  for (;;) {
    bool agreed = true;
    for (NgramIndex::Cursor& cursor : cursors_) {
      cursor.seek(target);
      if (cursor.at_end()) return std::nullopt;
      if (cursor.value() > target) {
        target = cursor.value();
        agreed = false;
        break;
      }
    }
    if (!agreed) continue;
    const auto& short_tracks = plan_->short_word_tracks();
    for (std::size_t i = 0; i < short_tracks.size(); ++i) {
      const std::vector<std::uint32_t>& tracks = short_tracks[i];
      std::size_t& at = short_positions_[i];
      at = static_cast<std::size_t>(
          std::lower_bound(tracks.begin() + static_cast<std::ptrdiff_t>(at), tracks.end(), target) -
          tracks.begin());
      if (at == tracks.size()) return std::nullopt;
      if (tracks[at] > target) {
        target = tracks[at];
        agreed = false;
        break;
      }
    }
    if (agreed) return target;
  }
}

bool WordMatchScan::key_holds_words(std::uint32_t track) const {
  const std::string_view key = plan_->library().search_key(track);
  for (const std::string& word : plan_->words_to_check()) {
    if (key.find(word) == std::string_view::npos) return false;
  }
  return true;
}

std::optional<std::uint32_t> WordMatchScan::next() {
  while (!done_) {
    const auto candidate = next_candidate();
    if (!candidate) break;
    from_ = *candidate + 1;
    if (key_holds_words(*candidate)) return candidate;
  }
  done_ = true;
  return std::nullopt;
}

}  // namespace sonvela::catalog
