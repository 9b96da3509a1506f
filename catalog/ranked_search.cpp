/*
 * Ranks a search's matches lazily. RankedSearch folds and splits the input, keeps the joined
 * phrase and the sorted unique words, and builds one RankedLayer per layer. Each layer yields
 * (group, track) matches group by group. produce_one merges the layers' heads into results_, which
 * page serves from and extends under a lock.
 */
#include "catalog/ranked_search.h"

#include "catalog/search_folding.h"
#include "catalog/search_key.h"

#include <algorithm>

namespace sonvela::catalog {
namespace {

// Up to this many titles beginning with the input are sorted into path order
// at once; a larger group is found along the word matches instead.
constexpr std::size_t kSortedPrefixLimit = 4096;

// ["love", "song"] gives "love song"; an empty list gives an empty phrase.
std::string join_words(const std::vector<std::string>& words) {
  std::string phrase;
  for (const std::string& word : words) {
    if (!phrase.empty()) phrase += ' ';
    phrase += word;
  }
  return phrase;
}

}  // namespace

RankedLayer::RankedLayer(const Library& library, const std::vector<std::string>& words,
                         const std::string& phrase)
    : library_(&library), words_(&words), phrase_(&phrase) {
  // No plan is built here, so the rest group walks every index and no scan is ever made.
  if (words.empty()) {
    group_ = Group::rest;
    return;
  }
  plan_ = std::make_shared<WordMatchPlan>(library, words);

  // by_title is sorted by title key, so the bounds below split it into titles equal to the phrase,
  // [exact_begin_, exact_end_), and titles that only begin with it, up to prefix_end_. For "ab",
  // "ab" is exact, "ab x" and "abc" are prefix, and "ac" lies past.
  const std::vector<std::uint32_t>& by_title = library.by_title();
  const auto title_below = [&library](std::uint32_t track, std::string_view text) {
    return library.title_key(track) < text;
  };
  const auto text_below = [&library](std::string_view text, std::uint32_t track) {
    return text < library.title_key(track);
  };
  // No title holds the byte 0xFF, so every title beginning with the phrase sorts below phrase +
  // 0xFF.
  const std::string past_prefix = phrase + '\xFF';
  exact_begin_ = static_cast<std::size_t>(
      std::lower_bound(by_title.begin(), by_title.end(), std::string_view(phrase), title_below) -
      by_title.begin());
  exact_end_ = static_cast<std::size_t>(
      std::upper_bound(by_title.begin() + static_cast<std::ptrdiff_t>(exact_begin_), by_title.end(),
                       std::string_view(phrase), text_below) -
      by_title.begin());
  prefix_end_ = static_cast<std::size_t>(
      std::lower_bound(by_title.begin() + static_cast<std::ptrdiff_t>(exact_end_), by_title.end(),
                       std::string_view(past_prefix), title_below) -
      by_title.begin());
  // A small prefix group is sorted by track index and handed out by position; a larger one is
  // found by filtering the word scan.
  if (prefix_end_ - exact_end_ <= kSortedPrefixLimit) {
    prefix_few_.assign(by_title.begin() + static_cast<std::ptrdiff_t>(exact_end_),
                       by_title.begin() + static_cast<std::ptrdiff_t>(prefix_end_));
    std::sort(prefix_few_.begin(), prefix_few_.end());
  }
  position_ = exact_begin_;
}

bool RankedLayer::title_has_prefix(std::uint32_t track) const {
  return library_->title_key(track).starts_with(*phrase_);
}

bool RankedLayer::title_or_singer_holds_words(std::uint32_t track) const {
  const std::string_view part = key_title_and_singer(library_->search_key(track));
  return std::all_of(words_->begin(), words_->end(), [part](const std::string& word) {
    return part.find(word) != std::string_view::npos;
  });
}

// The next track of the current group, or nullopt when the group is over.
std::optional<std::uint32_t> RankedLayer::next_in_group() {
  switch (group_) {
    case Group::exact:
      // Equal titles sort by index, so this range is already in path order.
      if (position_ < exact_end_) return library_->by_title()[position_++];
      return std::nullopt;
    case Group::prefix:
      if (prefix_end_ - exact_end_ <= kSortedPrefixLimit) {
        if (position_ < prefix_few_.size()) return prefix_few_[position_++];
        return std::nullopt;
      }
      while (const auto track = scan_->next()) {
        // Exact titles also start with the phrase, so they are left out here; the exact group has
        // already produced them.
        if (title_has_prefix(*track) && library_->title_key(*track) != *phrase_) return track;
      }
      return std::nullopt;
    case Group::title_or_singer:
      while (const auto track = scan_->next()) {
        if (!title_has_prefix(*track) && title_or_singer_holds_words(*track)) return track;
      }
      return std::nullopt;
    case Group::rest:
      if (words_->empty()) {
        if (position_ < library_->size()) return static_cast<std::uint32_t>(position_++);
        return std::nullopt;
      }
      while (const auto track = scan_->next()) {
        // The word scan's tracks are sorted into groups by the same two tests, so no track shows
        // up in two groups.
        if (!title_has_prefix(*track) && !title_or_singer_holds_words(*track)) return track;
      }
      return std::nullopt;
    case Group::done: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<RankedLayer::Match> RankedLayer::next() {
  while (group_ != Group::done) {
    if (const auto track = next_in_group()) return Match{group_, *track};
    // Groups run in enumerator order (exact, prefix, title_or_singer, rest), and done ends the
    // layer.
    group_ = static_cast<Group>(static_cast<int>(group_) + 1);
    position_ = 0;
    scan_.reset();
    // Each later group gets its own scan, built on the shared plan.
    if (group_ != Group::done && plan_) scan_ = std::make_unique<WordMatchScan>(plan_);
  }
  return std::nullopt;
}

RankedSearch::RankedSearch(const Library& library, std::string_view input) : library_(&library) {
  std::vector<std::string> words = search_words(fold_for_search(input));
  // The input with its spaces tidied is what an exact or prefix title must show.
  phrase_ = join_words(words);
  // The phrase was joined first, so it keeps input order while "b a b" searches the words "a" and
  // "b".
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  words_ = std::move(words);
  layers_.reserve(2);
  if (library.layered()) {
    layers_.emplace_back(library.base_layer(), words_, phrase_);
    layers_.emplace_back(library.delta_layer(), words_, phrase_);
  } else {
    layers_.emplace_back(library, words_, phrase_);
  }
  heads_.resize(layers_.size());
}

// Moves a layer to its next match that is still in the library, as its
// position there.
void RankedSearch::advance(std::size_t layer) {
  Head& head = heads_[layer];
  head.started = true;
  while ((head.match = layers_[layer].next())) {
    if (!library_->layered()) return;
    // Layer 0 is the base and layer 1 the changes; a match that maps to kGone is skipped and the
    // layer's next match is tried.
    const std::uint32_t position = layer == 0 ? library_->base_position(head.match->track)
                                              : library_->delta_position(head.match->track);
    if (position == Library::kGone) continue;
    head.match->track = position;
    return;
  }
}

// The better of the layers' next matches: the earlier group, then the
// earlier path.
bool RankedSearch::produce_one() {
  std::optional<std::size_t> best;
  for (std::size_t layer = 0; layer < heads_.size(); ++layer) {
    if (!heads_[layer].started) advance(layer);
    const auto& match = heads_[layer].match;
    if (!match) continue;
    if (best) {
      const auto& leader = *heads_[*best].match;
      // Group compares first, then position, so an exact match from either layer beats any prefix
      // match; a tie goes to the later layer.
      if (std::make_pair(leader.group, leader.track) < std::make_pair(match->group, match->track))
        continue;
    }
    best = layer;
  }
  if (!best) return false;
  results_.push_back(heads_[*best].match->track);
  advance(*best);
  return true;
}
std::vector<std::uint32_t> RankedSearch::page(std::size_t first, std::size_t count) {
  std::lock_guard lock(mutex_);
  // A sum that would wrap is capped at SIZE_MAX.
  const std::size_t end = count > SIZE_MAX - first ? SIZE_MAX : first + count;
  // results_ only grows, so an earlier page costs no new work; first 20 and count 10 produce until
  // 30 results exist or every layer is done.
  while (results_.size() < end && produce_one()) {
  }
  if (first >= results_.size()) return {};
  return std::vector<std::uint32_t>(
      results_.begin() + static_cast<std::ptrdiff_t>(first),
      results_.begin() + static_cast<std::ptrdiff_t>(std::min(end, results_.size())));
}

}  // namespace sonvela::catalog
