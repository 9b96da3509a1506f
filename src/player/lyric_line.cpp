#include "player/lyric_line.h"

#include <cstring>

#include "text/text_rules.h"

namespace sonvela::player {

namespace {

// View form of text_after_last, so a lookup allocates only its result.
std::string_view after_last(std::string_view s, std::string_view separator) {
  const int p = text::find_last_text(s, separator);
  if (p < 1) return {};
  return s.substr(static_cast<std::size_t>(p - 1) + separator.size());
}

// Whether the clock text steps as whole characters and holds no bracket: then
// a single forward pass over the lyrics finds the same line as cutting pieces
// and searching each one, because every boundary it sees is a boundary of the
// piece and of the text after the clock text too.
bool single_pass_applies(std::string_view clock) {
  if (clock.empty() || clock.find_first_of("[]") != std::string_view::npos) return false;
  std::size_t last = 0;
  for (std::size_t i = 0; i < clock.size(); i += text::char_length(clock, i)) last = i;
  // A lone lead byte at the end would pair with the byte after a match.
  return !(last == clock.size() - 1 && static_cast<unsigned char>(clock[last]) >= 0x80);
}

}  // namespace

Text lyric_line_by_pieces(const Text& lyrics, const Text& time_text) {
  std::string_view result;
  for (const auto piece : text::split_text(lyrics.view(), "[")) {
    if (text::find_text(piece, time_text.view()) < 1) continue;
    result = after_last(after_last(piece, time_text.view()), "]");
  }
  return Text(result);
}

Text lyric_line_at(const Text& lyrics, const Text& time_text) {
  const std::string_view s = lyrics.view();
  const std::string_view clock = time_text.view();
  if (!single_pass_applies(clock)) return lyric_line_by_pieces(lyrics, time_text);

  std::string_view result;
  // Per piece: whether the clock text occurred, and where the text after the
  // last "]" that follows its last occurrence begins (npos: no such "]").
  bool found = false;
  std::size_t line_start = std::string_view::npos;
  auto close_piece = [&](std::size_t piece_end) {
    if (found)
      result = line_start == std::string_view::npos ? std::string_view()
                                                    : s.substr(line_start, piece_end - line_start);
    found = false;
    line_start = std::string_view::npos;
  };
  const std::size_t n = s.size();
  const char first = clock[0];
  std::size_t i = 0;
  while (i < n) {
    const char c = s[i];
    if (c == '[') {
      close_piece(i);
      ++i;
      continue;
    }
    if (c == first && n - i >= clock.size() &&
        std::memcmp(s.data() + i, clock.data(), clock.size()) == 0) {
      // A later occurrence restarts the search for "]" after it. Occurrences
      // may overlap, so step by one character, not by the clock's length.
      found = true;
      line_start = std::string_view::npos;
      // "]" inside the matched clock text cannot occur (checked above).
    } else if (c == ']' && found) {
      line_start = i + 1;
    }
    i += (static_cast<unsigned char>(c) >= 0x80 && i + 1 < n) ? 2 : 1;
  }
  close_piece(n);
  return Text(result);
}

}  // namespace sonvela::player
