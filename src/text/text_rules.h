#pragma once
// The text rules every routine that compares, searches, replaces, trims or
// splits a Text follows:
//  - positions are 1-based byte positions; "not found" is -1;
//  - searches step through GBK characters: a byte >= 0x80 and the byte after
//    it are one character, so a match never begins on a trail byte;
//  - comparisons are byte-exact unless ASCII case is ignored, and case folding
//    touches single-byte ASCII letters only, never the trail byte of a GBK pair;
//  - a replacement is one left-to-right pass that does not rescan inserted text.

#include <string_view>
#include <vector>

#include "text/text.h"

namespace sonvela::text {

// Length in bytes of the character starting at byte index i (0-based).
// A lead byte at the very end stands alone.
inline std::size_t char_length(std::string_view s, std::size_t i) {
  return (static_cast<unsigned char>(s[i]) >= 0x80 && i + 1 < s.size()) ? 2 : 1;
}

// True when `s` at byte index i starts with `pattern` under the case rule.
bool matches_at(std::string_view s, std::size_t i, std::string_view pattern, bool ignore_case);

// 1-based position of the first occurrence of `pattern` at or after `start`
// (start below 1 counts as 1), stepping by characters from the first byte.
// The empty pattern is found at `start` in any text long enough to hold it.
int find_text(std::string_view s, std::string_view pattern, int start = 1,
              bool ignore_case = false);

// 1-based position of the last occurrence lying wholly inside `s`, stepping
// forward one character at a time (occurrences may overlap); -1 when none
// or when `pattern` is empty.
int find_last_text(std::string_view s, std::string_view pattern);

// Replaces occurrences of `find` by `replacement` in one pass, beginning at
// 1-based `start` (bytes before it are copied), at most `count` times
// (negative: all). An empty `find` leaves the text unchanged.
Text replace_text(std::string_view s, std::string_view find, std::string_view replacement,
                  int count = -1, int start = 1, bool ignore_case = false);

// Removes ASCII spaces (0x20) and ideographic spaces (GBK A1 A1) at both ends;
// tabs, CR and LF stay.
Text trim_text(std::string_view s);

// Removes both kinds of space everywhere.
Text remove_spaces(std::string_view s);

// Pieces between separators, in order: an empty text gives no piece, an empty
// piece after the last separator is dropped, other empty pieces stay. An empty
// separator gives the whole text as one piece.
std::vector<std::string_view> split_text(std::string_view s, std::string_view separator);

// The first or last n bytes; n <= 0 gives the empty text, n beyond the length
// the whole text.
Text left_text(std::string_view s, long long n);
Text right_text(std::string_view s, long long n);

}  // namespace sonvela::text
