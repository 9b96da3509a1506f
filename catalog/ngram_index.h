#pragma once
// Which search keys hold which three-byte sequences: for every trigram of the
// keys' UTF-8 bytes, the sorted list of the keys that hold it. A word of three
// bytes or more can only occur in a key that holds all of its trigrams, so a
// search walks a few short lists instead of the whole text; one Chinese
// character is exactly one trigram.
//
// Lists are stored compactly: blocks of up to 64 key numbers, each block's
// first number kept apart (so a cursor can jump over blocks) and the rest as
// variable-length gaps.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace sonvela::catalog {

class NgramIndex {
 public:
  static constexpr std::size_t kGramBytes = 3;
  static constexpr std::size_t kMaxKeys = (std::size_t{1} << 24) - 1;

  // Key k is text[starts[k], starts[k + 1]); starts has one entry more than
  // there are keys, of which there may be up to kMaxKeys.
  void build(std::string_view text, const std::vector<std::uint32_t>& starts);

  static std::uint32_t gram_at(const char* bytes) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[0])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2]));
  }

  // The list of `gram`, by its number, or nullopt when no key holds it.
  std::optional<std::uint32_t> list_of(std::uint32_t gram) const;
  // The numbers of the lists whose grams begin with these two bytes: [first, last).
  std::pair<std::uint32_t, std::uint32_t> lists_beginning_with(unsigned char a,
                                                               unsigned char b) const;
  std::uint32_t list_size(std::uint32_t list) const { return list_sizes_[list]; }

  // Heap taken by the lists.
  std::size_t memory_bytes() const;

  // Walks one list in increasing order.
  class Cursor {
   public:
    Cursor(const NgramIndex& index, std::uint32_t list);
    bool at_end() const { return at_end_; }
    std::uint32_t value() const { return value_; }
    void next();
    // Moves to the first number >= target (never backwards).
    void seek(std::uint32_t target);

   private:
    void enter_block(std::uint32_t block);

    const NgramIndex* index_;
    std::uint32_t list_ = 0;
    std::uint32_t first_block_ = 0;
    std::uint32_t block_ = 0;
    std::uint32_t end_block_ = 0;
    std::uint32_t left_in_block_ = 0;  // numbers of this block after value_
    const std::uint8_t* next_byte_ = nullptr;
    std::uint32_t value_ = 0;
    bool at_end_ = false;
  };

 private:
  static constexpr std::uint32_t kBlockSize = 64;

  void append_list(const std::vector<std::uint32_t>& keys);

  std::vector<std::uint32_t> grams_;          // sorted
  std::vector<std::uint32_t> list_sizes_;     // by list
  std::vector<std::uint32_t> list_blocks_;    // first block of each list; one more entry
  std::vector<std::uint32_t> block_first_;    // first number of each block
  std::vector<std::uint32_t> block_offsets_;  // where each block's gaps begin in gaps_
  std::vector<std::uint8_t> gaps_;
};

}  // namespace sonvela::catalog
