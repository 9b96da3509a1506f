#include "catalog/ngram_index.h"

#include <algorithm>
#include <array>

namespace sonvela::catalog {
namespace {

// Grams are bucketed by their first two bytes.
constexpr std::size_t kPairValues = std::size_t{1} << 16;
// While building, a key number and a gram's third byte share 32 bits.
constexpr int kKeyBits = 24;
constexpr std::uint32_t kKeyMask = (1u << kKeyBits) - 1;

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

}  // namespace

void NgramIndex::build(std::string_view text, const std::vector<std::uint32_t>& starts) {
  const std::size_t keys = starts.empty() ? 0 : starts.size() - 1;
  const auto key = [&](std::size_t k) { return text.substr(starts[k], starts[k + 1] - starts[k]); };
  const auto for_each_gram = [&](std::size_t k, auto&& fn) {
    const std::string_view bytes = key(k);
    for (std::size_t i = 0; i + kGramBytes <= bytes.size(); ++i) fn(gram_at(bytes.data() + i));
  };

  // Bucketed by the grams' first two bytes, in key order: count, then place
  // each occurrence as (third byte, key), so one small table serves every
  // gram and no pair list has to be sorted whole.
  std::vector<std::uint32_t> bucket_start(kPairValues + 1, 0);
  for (std::size_t k = 0; k < keys; ++k)
    for_each_gram(k, [&](std::uint32_t gram) { ++bucket_start[(gram >> 8) + 1]; });
  for (std::size_t b = 0; b < kPairValues; ++b) bucket_start[b + 1] += bucket_start[b];
  std::vector<std::uint32_t> placed(bucket_start[kPairValues]);
  {
    std::vector<std::uint32_t> fill(bucket_start.begin(), bucket_start.end() - 1);
    for (std::size_t k = 0; k < keys; ++k) {
      for_each_gram(k, [&](std::uint32_t gram) {
        placed[fill[gram >> 8]++] = (gram & 0xFF) << kKeyBits | static_cast<std::uint32_t>(k);
      });
    }
  }

  grams_.clear();
  list_sizes_.clear();
  list_blocks_.clear();
  block_first_.clear();
  block_offsets_.clear();
  gaps_.clear();
  gaps_.reserve(placed.size());

  // Each bucket in turn: a stable counting sort by the third byte keeps the
  // keys in order within each gram; repeats of a gram in one key fall
  // together. Each gram's keys are written out as soon as they are known.
  std::vector<std::uint32_t> sorted;
  std::vector<std::uint32_t> run;
  for (std::size_t b = 0; b < kPairValues; ++b) {
    const std::uint32_t begin = bucket_start[b];
    const std::uint32_t end = bucket_start[b + 1];
    if (begin == end) continue;
    std::array<std::uint32_t, 257> at{};
    for (std::uint32_t i = begin; i < end; ++i) ++at[(placed[i] >> kKeyBits) + 1];
    for (std::size_t t = 0; t < 256; ++t) at[t + 1] += at[t];
    sorted.resize(end - begin);
    for (std::uint32_t i = begin; i < end; ++i) sorted[at[placed[i] >> kKeyBits]++] = placed[i];
    std::size_t i = 0;
    while (i < sorted.size()) {
      const std::uint32_t third = sorted[i] >> kKeyBits;
      run.clear();
      for (; i < sorted.size() && (sorted[i] >> kKeyBits) == third; ++i) {
        const std::uint32_t key_number = sorted[i] & kKeyMask;
        if (run.empty() || run.back() != key_number) run.push_back(key_number);
      }
      grams_.push_back(static_cast<std::uint32_t>(b) << 8 | third);
      append_list(run);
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

void NgramIndex::append_list(const std::vector<std::uint32_t>& keys) {
  const auto size = static_cast<std::uint32_t>(keys.size());
  list_sizes_.push_back(size);
  list_blocks_.push_back(static_cast<std::uint32_t>(block_first_.size()));
  for (std::uint32_t at = 0; at < size; at += kBlockSize) {
    block_first_.push_back(keys[at]);
    block_offsets_.push_back(static_cast<std::uint32_t>(gaps_.size()));
    for (std::uint32_t i = at + 1; i < std::min(size, at + kBlockSize); ++i)
      put_varint(gaps_, keys[i] - keys[i - 1]);
  }
}

std::optional<std::uint32_t> NgramIndex::list_of(std::uint32_t gram) const {
  const auto it = std::lower_bound(grams_.begin(), grams_.end(), gram);
  if (it == grams_.end() || *it != gram) return std::nullopt;
  return static_cast<std::uint32_t>(it - grams_.begin());
}

std::pair<std::uint32_t, std::uint32_t> NgramIndex::lists_beginning_with(unsigned char a,
                                                                         unsigned char b) const {
  const std::uint32_t low = static_cast<std::uint32_t>(a) << 16 | static_cast<std::uint32_t>(b)
                                                                      << 8;
  const auto begin = std::lower_bound(grams_.begin(), grams_.end(), low);
  const auto end = std::lower_bound(begin, grams_.end(), low + 0x100);
  return {static_cast<std::uint32_t>(begin - grams_.begin()),
          static_cast<std::uint32_t>(end - grams_.begin())};
}

std::size_t NgramIndex::memory_bytes() const {
  return (grams_.capacity() + list_sizes_.capacity() + list_blocks_.capacity() +
          block_first_.capacity() + block_offsets_.capacity()) *
             sizeof(std::uint32_t) +
         gaps_.capacity();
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
