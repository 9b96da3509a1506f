/*
 * Turns LRC text into StructuredLyrics by reading it one line at a time. Bracket groups at the
 * start of each line are peeled off as time stamps (read_stamp) or as ID tags (is_tag_name,
 * read_offset), and whatever remains is the line's text. Stamped text goes to a timed list, once
 * per stamp, and other text goes to an untimed list. If any line had a stamp, the result is
 * synced, the offset is applied and the lines are sorted; otherwise the untimed lines are kept in
 * file order. plain_lyrics joins the finished lines back into text.
 */
#include "catalog/subsonic/structured_lyrics.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace sonvela::catalog::subsonic {
namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kMsPerMinute = 60 * kMsPerSecond;
// Stamps beyond this (a day) are not times in a song.
constexpr std::int64_t kLongestMs = 24 * 60 * kMsPerMinute;
// A language value longer than this is ignored, and the earlier language (or kUnknownLanguage) is
// kept.
constexpr std::size_t kLongestLanguage = 16;

// Strips spaces and tabs at both ends, and also a trailing '\r', so lines that ended in "\r\n"
// lose the '\r' left after splitting on '\n'.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Accepts only 1 to 9 characters that from_chars reads completely; a leading '-' is read by
// from_chars, so the value < 0 test rejects it. Nine digits keep minutes times kMsPerMinute far
// inside int64.
std::optional<std::int64_t> read_digits(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// "mm:ss", "mm:ss.x", "mm:ss.xx", "mm:ss.xxx" (or ':' before the fraction)
// in milliseconds.
std::optional<std::int64_t> read_stamp(std::string_view stamp) {
  // Worked case "01:02.5": minutes 1, rest "02.5", dot at 2, seconds 2, fraction "5" scaled to
  // 500, total 60000 + 2000 + 500 = 62500 ms.
  const std::size_t colon = stamp.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto minutes = read_digits(stamp.substr(0, colon));
  std::string_view rest = stamp.substr(colon + 1);
  const std::size_t dot = rest.find_first_of(".:");
  const auto seconds = read_digits(rest.substr(0, dot));
  // Seconds must be below 60, while minutes are limited only through the kLongestMs check on the
  // total.
  if (!minutes || !seconds || *seconds >= 60) return std::nullopt;
  std::int64_t fraction_ms = 0;
  if (dot != std::string_view::npos) {
    const std::string_view fraction = rest.substr(dot + 1);
    const auto digits = read_digits(fraction);
    // An empty fraction (as in "01:02.") fails read_digits, so that bracket is not a stamp; more
    // than three fraction digits are refused as well.
    if (!digits || fraction.size() > 3) return std::nullopt;
    // Pads the fraction to milliseconds: "5" gives 500, "05" gives 50, "050" gives 50.
    fraction_ms = *digits * (fraction.size() == 1 ? 100 : fraction.size() == 2 ? 10 : 1);
  }
  const std::int64_t total = *minutes * kMsPerMinute + *seconds * kMsPerSecond + fraction_ms;
  // A stamp over a day is refused, so its bracket then falls through to the tag test or is kept as
  // text.
  if (total > kLongestMs) return std::nullopt;
  return total;
}

// ID tag names are letters only ("ar", "offset", "la").
bool is_tag_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
  });
}

// An optional sign, then digits up to kLongestMs: "+250" gives 250 and "-250" gives -250. Anything
// else gives nullopt, and the caller then keeps its previous offset.
std::optional<std::int64_t> read_offset(std::string_view value) {
  value = trim(value);
  bool negative = false;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  const auto amount = read_digits(value);
  if (!amount || *amount > kLongestMs) return std::nullopt;
  return negative ? -*amount : *amount;
}

}  // namespace

StructuredLyrics structure_lyrics(std::string_view lrc) {
  StructuredLyrics lyrics;
  std::vector<LyricsLine> timed, untimed;
  std::int64_t offset_ms = 0;
  // Each pass takes one line off the front; the last line needs no trailing '\n'.
  while (!lrc.empty()) {
    const std::size_t end = lrc.find('\n');
    std::string_view line = lrc.substr(0, end);
    lrc = end == std::string_view::npos ? std::string_view() : lrc.substr(end + 1);
    line = trim(line);
    std::vector<std::int64_t> starts;
    bool id_tag = false;
    // Brackets are read only at the start of the line. After each one the rest is trimmed, so
    // "[00:01] [00:05] text" yields two starts.
    while (line.starts_with('[')) {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) break;
      const std::string_view inside = line.substr(1, close - 1);
      // A stamp is tried first. A colon group counts as a tag only while no stamp has been seen on
      // the line, so in "[00:01][ar:x]" the second bracket stays part of the text.
      if (const auto start = read_stamp(inside)) {
        starts.push_back(*start);
      } else if (const std::size_t colon = inside.find(':');
                 colon != std::string_view::npos && starts.empty() &&
                 is_tag_name(trim(inside.substr(0, colon)))) {
        // An ID tag such as [ar:Singer]; a few are used, the rest left out.
        const std::string_view name = trim(inside.substr(0, colon));
        const std::string_view value = trim(inside.substr(colon + 1));
        if (name == "offset") {
          // An unreadable offset keeps the value from before, and a later offset tag replaces an
          // earlier one for the whole file.
          offset_ms = read_offset(value).value_or(offset_ms);
        } else if ((name == "la" || name == "lang") && !value.empty() &&
                   value.size() <= kLongestLanguage) {
          lyrics.language = std::string(value);
        }
        // Marks the line so that, without a stamp, its leftover text is dropped rather than kept
        // as an unsynced line.
        id_tag = true;
      } else {
        break;  // a bracket that is part of the text
      }
      line = trim(line.substr(close + 1));
    }
    // A line with two stamps is stored twice, once at each time. Untimed lines skip tag lines, and
    // skip blank lines until the first text appears.
    if (!starts.empty()) {
      for (const std::int64_t start : starts) timed.push_back(LyricsLine{start, std::string(line)});
    } else if (!id_tag && !(untimed.empty() && line.empty())) {
      untimed.push_back(LyricsLine{0, std::string(line)});
    }
  }
  while (!untimed.empty() && untimed.back().text.empty()) untimed.pop_back();
  // Trailing blank lines were removed above. Once any stamp exists, all untimed text is left out
  // of the result.
  if (timed.empty()) {
    lyrics.lines = std::move(untimed);
    return lyrics;
  }
  lyrics.synced = true;
  // A positive offset makes lines start sooner: start 5000 with offset 500 gives 4500, offset -500
  // gives 5500, and start 200 with offset 500 is clamped to 0.
  for (LyricsLine& line : timed)
    line.start_ms = std::max<std::int64_t>(0, line.start_ms - offset_ms);
  // The sort is stable, so lines sharing a start time stay in the order they were written.
  std::stable_sort(timed.begin(), timed.end(), [](const LyricsLine& a, const LyricsLine& b) {
    return a.start_ms < b.start_ms;
  });
  lyrics.lines = std::move(timed);
  return lyrics;
}

// The separator is added only once text is non-empty, so leading empty lines vanish: lines "",
// "a", "", "b" give "a\n\nb".
std::string plain_lyrics(const StructuredLyrics& lyrics) {
  std::string text;
  for (const LyricsLine& line : lyrics.lines) {
    if (!text.empty()) text += '\n';
    text += line.text;
  }
  return text;
}

}  // namespace sonvela::catalog::subsonic
