#include "text/ascii_fast_conversion.h"

#include <array>
#include <memory>

#include "text/code_page_conversion.h"

namespace sonvela::text {

namespace {

// ASCII runs shorter than this stay inside the stretch handed to the
// converter: one call for a line of mixed text costs less than several.
constexpr std::size_t kDirectRun = 32;

bool is_ascii(unsigned char b) { return b < 0x80; }

// Whether byte i certainly starts a character and is ASCII: ASCII never
// leads a double-byte pair, and an ASCII byte before it is either a character
// of its own or a pair's trail byte, so the pair has ended.
bool sure_ascii_start(const unsigned char* b, std::size_t i) {
  return is_ascii(b[i]) && (i == 0 || is_ascii(b[i - 1]));
}

std::size_t ascii_run(const unsigned char* b, std::size_t i, std::size_t n) {
  std::size_t j = i;
  while (j < n && is_ascii(b[j])) ++j;
  return j - i;
}

std::size_t ascii_run(std::u16string_view w, std::size_t i) {
  std::size_t j = i;
  while (j < w.size() && w[j] < 0x80) ++j;
  return j - i;
}

}  // namespace

const std::array<char16_t, 65536>& gbk_pair_units() {
  static const auto table = [] {
    auto t = std::make_unique<std::array<char16_t, 65536>>();
    t->fill(0);
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        const std::u16string unit = ansi_to_wide(std::string_view(pair, 2));
        if (unit.size() == 1 && unit[0] >= 0x80 && unit[0] != 0xFFFD && unit[0] != 0x1A &&
            (unit[0] < 0xD800 || unit[0] > 0xDFFF))
          (*t)[static_cast<std::size_t>(lead << 8 | trail)] = unit[0];
      }
    }
    return t;
  }();
  return *table;
}

const std::array<std::uint16_t, 65536>& unit_gbk_pairs() {
  static const auto table = [] {
    auto t = std::make_unique<std::array<std::uint16_t, 65536>>();
    t->fill(0);
    // One call to the converter for all units, each followed by a line feed:
    // no double-byte character holds the byte 0x0A, so the output splits
    // back into one piece a unit.
    std::u16string all;
    all.reserve(2 * (0x10000 - 0x80));
    for (char32_t u = 0x80; u <= 0xFFFF; ++u) {
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      all += static_cast<char16_t>(u);
      all += u'\n';
    }
    const Text bytes = wide_to_ansi(all);
    std::string_view rest = bytes.view();
    for (char32_t u = 0x80; u <= 0xFFFF && !rest.empty(); ++u) {
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      const std::size_t end = rest.find('\n');
      if (end == std::string_view::npos) break;
      const std::string_view piece = rest.substr(0, end);
      rest.remove_prefix(end + 1);
      if (piece.size() == 2 && static_cast<unsigned char>(piece[0]) >= 0x81)
        (*t)[u] = static_cast<std::uint16_t>(static_cast<unsigned char>(piece[0]) << 8 |
                                             static_cast<unsigned char>(piece[1]));
    }
    return t;
  }();
  return *table;
}

std::u16string fast_ansi_to_wide(std::string_view text) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // No byte gives more than one unit: write into room for n, cut at the end.
  std::u16string out(n, u'\0');
  std::size_t w = 0;
  std::size_t i = 0;
  // i always stands at the start of a character: runs end before a lead
  // byte, pairs are whole, and a converter stretch ends at a sure start.
  while (i < n) {
    if (is_ascii(b[i])) {
      char16_t* to = out.data() + w;
      const std::size_t start = i;
      for (; i < n && is_ascii(b[i]); ++i) *to++ = static_cast<char16_t>(b[i]);
      w += i - start;
      continue;
    }
    // Double-byte characters the table knows, one after another.
    if (i + 1 < n) {
      const auto& pairs = gbk_pair_units();
      char16_t* to = out.data() + w;
      const std::size_t start_w = w;
      while (i + 1 < n && b[i] >= 0x80) {
        const char16_t unit = pairs[static_cast<std::size_t>(b[i] << 8 | b[i + 1])];
        if (unit == 0) break;
        *to++ = unit;
        ++w;
        i += 2;
      }
      if (w != start_w) continue;
    }
    // The stretch for the converter ends where a long enough ASCII run
    // surely starts, so the converter sees whole characters, as it would
    // in the whole text.
    std::size_t j = i + 1;
    while (j < n) {
      if (!sure_ascii_start(b, j)) {
        ++j;
        continue;
      }
      const std::size_t run = ascii_run(b, j, n);
      if (run >= kDirectRun || j + run == n) break;
      j += run;
    }
    const std::u16string part = ansi_to_wide(text.substr(i, j - i));
    // Keep room for the part and for the rest, were it all ASCII.
    if (w + part.size() + (n - j) > out.size()) out.resize(w + part.size() + (n - j));
    out.replace(w, part.size(), part);
    w += part.size();
    i = j;
  }
  out.resize(w);
  return out;
}

Text fast_wide_to_ansi(std::u16string_view wide) {
  // The converted text would end at its first NUL; no other unit gives a NUL.
  const std::size_t nul = wide.find(u'\0');
  if (nul != std::u16string_view::npos) wide = wide.substr(0, nul);
  const std::size_t n = wide.size();
  // Room for the ASCII case; a stretch through the converter makes more.
  std::string out(n, '\0');
  std::size_t w = 0;
  std::size_t i = 0;
  while (i < n) {
    if (wide[i] < 0x80) {
      char* to = out.data() + w;
      const std::size_t start = i;
      for (; i < n && wide[i] < 0x80; ++i) *to++ = static_cast<char>(wide[i]);
      w += i - start;
      continue;
    }
    // Double-byte characters the table knows, one after another.
    {
      const auto& pairs = unit_gbk_pairs();
      const std::size_t start = i;
      if (w + 2 * (n - i) > out.size()) out.resize(w + 2 * (n - i));
      char* to = out.data() + w;
      for (; i < n && wide[i] >= 0x80; ++i) {
        const std::uint16_t pair = pairs[wide[i]];
        if (pair == 0) break;
        *to++ = static_cast<char>(pair >> 8);
        *to++ = static_cast<char>(pair & 0xFF);
      }
      w += 2 * (i - start);
      if (i != start) continue;
    }
    // Each unit converts alone but for surrogate pairs, which never hold an
    // ASCII unit: any ASCII unit is a safe edge for the stretch.
    std::size_t j = i + 1;
    while (j < n) {
      if (wide[j] >= 0x80) {
        ++j;
        continue;
      }
      const std::size_t run = ascii_run(wide, j);
      if (run >= kDirectRun || j + run == n) break;
      j += run;
    }
    const Text part = wide_to_ansi(wide.substr(i, j - i));
    // Keep room for the part and for the rest, were it all ASCII.
    if (w + part.size() + (n - j) > out.size()) out.resize(w + part.size() + (n - j));
    out.replace(w, part.size(), part.view());
    w += part.size();
    i = j;
  }
  out.resize(w);
  return Text(std::move(out));
}

}  // namespace sonvela::text
