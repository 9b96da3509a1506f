#include "catalog/ngram_index.h"

#include <algorithm>

namespace sonvela::catalog {
namespace {

constexpr std::size_t kGramValues = std::size_t{1} << 24;
// Below this much key text, sorting pairs is cheaper than a table of every
// possible gram.
constexpr std::size_t kSmallTextBytes = 4 << 20;

void put_varint(std::vector<std::uint8_t>& out, std::uint32_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

std::uint32_t get_varint(const std::uint8_t*& in) {
  std::uint32_t value = 0;
  int shift = 0;
  while (*in & 0x80) {
    value |= static_cast<std::uint32_t>(*in++ & 0x7F) << shift;
    shift += 7;
  }
  return value | static_cast<std::uint32_t>(*in++) << shift;
}

// The distinct trigrams of one key, sorted, into `grams`.
void key_grams(std::string_view key, std::vector<std::uint32_t>& grams) {
  grams.clear();
  for (std::size_t i = 0; i + NgramIndex::kGramBytes <= key.size(); ++i) {
    grams.push_back(NgramIndex::gram_at(key.data() + i));
  }
  std::sort(grams.begin(), grams.end());
  grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
}

}  // namespace

void NgramIndex::build(std::string_view text, const std::vector<std::uint32_t>& starts) {
  const std::size_t keys = starts.empty() ? 0 : starts.size() - 1;
  const auto key = [&](std::size_t k) { return text.substr(starts[k], starts[k + 1] - starts[k]); };

  // Each gram's keys laid out one list after another: postings[first[g], first[g + 1]).
  std::vector<std::uint32_t> postings;
  std::vector<std::uint32_t> present;  // the grams that occur, sorted
  std::vector<std::uint32_t> first;    // by position in `present`, one more entry
  std::vector<std::uint32_t> grams;
  if (text.size() < kSmallTextBytes) {
    // A small library: sort (gram, key) pairs.
    std::vector<std::uint64_t> pairs;
    for (std::size_t k = 0; k < keys; ++k) {
      key_grams(key(k), grams);
      for (const std::uint32_t gram : grams) pairs.push_back(std::uint64_t{gram} << 32 | k);
    }
    std::sort(pairs.begin(), pairs.end());
    postings.reserve(pairs.size());
    for (const std::uint64_t pair : pairs) {
      const auto gram = static_cast<std::uint32_t>(pair >> 32);
      if (present.empty() || present.back() != gram) {
        present.push_back(gram);
        first.push_back(static_cast<std::uint32_t>(postings.size()));
      }
      postings.push_back(static_cast<std::uint32_t>(pair));
    }
  } else {
    // Two passes over the keys: count each gram's keys, then place them, so
    // the lists are laid out without growing a vector per gram.
    std::vector<std::uint32_t> counts(kGramValues, 0);
    for (std::size_t k = 0; k < keys; ++k) {
      key_grams(key(k), grams);
      for (const std::uint32_t gram : grams) ++counts[gram];
    }
    std::uint32_t total = 0;
    for (std::size_t g = 0; g < kGramValues; ++g) {
      if (counts[g] == 0) continue;
      present.push_back(static_cast<std::uint32_t>(g));
      first.push_back(total);
      const std::uint32_t count = counts[g];
      counts[g] = total;  // from here on, where the gram's next key goes
      total += count;
    }
    postings.resize(total);
    for (std::size_t k = 0; k < keys; ++k) {
      key_grams(key(k), grams);
      for (const std::uint32_t gram : grams) postings[counts[gram]++] = static_cast<std::uint32_t>(k);
    }
  }
  first.push_back(static_cast<std::uint32_t>(postings.size()));

  grams_.clear();
  list_sizes_.clear();
  list_blocks_.clear();
  block_first_.clear();
  block_offsets_.clear();
  gaps_.clear();
  gaps_.reserve(postings.size());
  grams_ = std::move(present);
  for (std::size_t g = 0; g < grams_.size(); ++g) {
    const std::uint32_t begin = first[g];
    const std::uint32_t end = first[g + 1];
    list_sizes_.push_back(end - begin);
    list_blocks_.push_back(static_cast<std::uint32_t>(block_first_.size()));
    for (std::uint32_t at = begin; at < end; at += kBlockSize) {
      block_first_.push_back(postings[at]);
      block_offsets_.push_back(static_cast<std::uint32_t>(gaps_.size()));
      for (std::uint32_t i = at + 1; i < std::min(end, at + kBlockSize); ++i) {
        put_varint(gaps_, postings[i] - postings[i - 1]);
      }
    }
  }
  list_blocks_.push_back(static_cast<std::uint32_t>(block_first_.size()));
  block_offsets_.push_back(static_cast<std::uint32_t>(gaps_.size()));
  grams_.shrink_to_fit();
  list_sizes_.shrink_to_fit();
  list_blocks_.shrink_to_fit();
  block_first_.shrink_to_fit();
  block_offsets_.shrink_to_fit();
  gaps_.shrink_to_fit();
}

std::optional<std::uint32_t> NgramIndex::list_of(std::uint32_t gram) const {
  const auto it = std::lower_bound(grams_.begin(), grams_.end(), gram);
  if (it == grams_.end() || *it != gram) return std::nullopt;
  return static_cast<std::uint32_t>(it - grams_.begin());
}

std::pair<std::uint32_t, std::uint32_t> NgramIndex::lists_beginning_with(unsigned char a,
                                                                          unsigned char b) const {
  const std::uint32_t low = static_cast<std::uint32_t>(a) << 16 | static_cast<std::uint32_t>(b) << 8;
  const auto begin = std::lower_bound(grams_.begin(), grams_.end(), low);
  const auto end = std::lower_bound(begin, grams_.end(), low + 0x100);
  return {static_cast<std::uint32_t>(begin - grams_.begin()), static_cast<std::uint32_t>(end - grams_.begin())};
}

std::size_t NgramIndex::memory_bytes() const {
  return (grams_.capacity() + list_sizes_.capacity() + list_blocks_.capacity() + block_first_.capacity() +
          block_offsets_.capacity()) * sizeof(std::uint32_t) + gaps_.capacity();
}

NgramIndex::Cursor::Cursor(const NgramIndex& index, std::uint32_t list)
    : index_(&index),
      list_(list),
      first_block_(index.list_blocks_[list]),
      end_block_(index.list_blocks_[list + 1]) {
  enter_block(first_block_);
}

void NgramIndex::Cursor::enter_block(std::uint32_t block) {
  block_ = block;
  if (block >= end_block_) {
    at_end_ = true;
    return;
  }
  value_ = index_->block_first_[block];
  next_byte_ = index_->gaps_.data() + index_->block_offsets_[block];
  if (block + 1 < end_block_) {
    left_in_block_ = kBlockSize - 1;
  } else {
    // The last block of a list holds what is left over.
    const std::uint32_t before = (block - first_block_) * kBlockSize;
    left_in_block_ = index_->list_sizes_[list_] - before - 1;
  }
}

void NgramIndex::Cursor::next() {
  if (at_end_) return;
  if (left_in_block_ > 0) {
    value_ += get_varint(next_byte_);
    --left_in_block_;
    return;
  }
  enter_block(block_ + 1);
}

void NgramIndex::Cursor::seek(std::uint32_t target) {
  if (at_end_ || value_ >= target) return;
  // The last block that starts at or before the target, if it is a later one.
  const std::uint32_t* firsts = index_->block_first_.data();
  if (block_ + 1 < end_block_ && firsts[block_ + 1] <= target) {
    const std::uint32_t* later = std::upper_bound(firsts + block_ + 1, firsts + end_block_, target);
    enter_block(static_cast<std::uint32_t>(later - firsts) - 1);
    if (value_ >= target) return;
  }
  while (!at_end_ && value_ < target) next();
}

}  // namespace sonvela::catalog
