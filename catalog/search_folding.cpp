#include "catalog/search_folding.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace sonvela::catalog {
namespace {

// Transliterators keep state while they work, so each thread has its own.
// A missing one (ICU built without its data) leaves the text as it is.
icu::Transliterator* thread_transliterator(const char* id,
                                           std::unique_ptr<icu::Transliterator>& slot) {
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot.reset(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
    if (U_FAILURE(status)) slot.reset();
  }
  return slot.get();
}

icu::Transliterator* traditional_to_simplified() {
  thread_local std::unique_ptr<icu::Transliterator> instance;
  return thread_transliterator("Hant-Hans", instance);
}

icu::Transliterator* han_to_plain_pinyin() {
  thread_local std::unique_ptr<icu::Transliterator> instance;
  return thread_transliterator("Han-Latin; Latin-ASCII; Lower", instance);
}

bool is_han(UChar32 c) {
  if (c < 0x80) return false;
  if (c >= 0x4E00 && c <= 0x9FFF) return true;
  UErrorCode status = U_ZERO_ERROR;
  return uscript_getScript(c, &status) == USCRIPT_HAN && U_SUCCESS(status);
}

bool holds_han(const icu::UnicodeString& text) {
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    if (is_han(c)) return true;
    i += U16_LENGTH(c);
  }
  return false;
}

// The unified ideographs (the common block and extension A): folding leaves
// them as they are, and they are Han by script.
bool is_plain_han(UChar32 c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Case folding, then the accents taken off: decomposed, marks dropped,
// composed again.
icu::UnicodeString fold_case_and_accents(const icu::UnicodeString& source, UErrorCode& status) {
  const icu::Normalizer2* folding = icu::Normalizer2::getNFKCCasefoldInstance(status);
  const icu::Normalizer2* decompose = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* compose = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return source;
  const icu::UnicodeString decomposed =
      decompose->normalize(folding->normalize(source, status), status);
  icu::UnicodeString bare;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
    i += U16_LENGTH(c);
  }
  return compose->normalize(bare, status);
}

// The plain pinyin syllable of one Han character ("风" -> "feng"). The
// transliterator is slow, and a library holds a few thousand distinct
// characters, so each is read once per thread.
const std::string& syllable_of(UChar32 c) {
  thread_local std::unordered_map<UChar32, std::string> syllables;
  auto it = syllables.find(c);
  if (it != syllables.end()) return it->second;
  std::string syllable;
  if (icu::Transliterator* to_pinyin = han_to_plain_pinyin()) {
    icu::UnicodeString text(c);
    to_pinyin->transliterate(text);
    std::string latin;
    text.toUTF8String(latin);
    for (const char letter : latin) {
      if (letter >= 'a' && letter <= 'z') syllable += letter;
    }
  }
  return syllables.emplace(c, std::move(syllable)).first->second;
}

// A run of Han characters in Simplified form. Titles repeat their Chinese
// words far more than their letters, so each run is looked up once per thread
// (the cache starts over when it grows large).
const std::string& simplified_run(std::string_view run) {
  constexpr std::size_t kRunsKept = 1 << 16;
  thread_local std::unordered_map<std::string, std::string> runs;
  auto it = runs.find(std::string(run));
  if (it != runs.end()) return it->second;
  if (runs.size() >= kRunsKept) runs.clear();
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(run.data(), static_cast<int32_t>(run.size())));
  if (icu::Transliterator* simplify = traditional_to_simplified()) simplify->transliterate(text);
  std::string out;
  text.toUTF8String(out);
  return runs.emplace(std::string(run), std::move(out)).first->second;
}

// Text of ASCII and unified ideographs only (most titles in a Chinese or
// English library) folds without the normalizers: letters lower-cased, each
// Han run simplified. False, with `out` unspecified, for any other text.
bool fold_ascii_and_han(std::string_view utf8, std::string& out) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  if (static_cast<std::size_t>(length) != utf8.size()) return false;
  out.clear();
  out.reserve(utf8.size());
  int32_t i = 0;
  int32_t run_start = -1;
  while (i < length) {
    const int32_t at = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && is_plain_han(c)) {
      if (run_start < 0) run_start = at;
      continue;
    }
    if (run_start >= 0) {
      out += simplified_run(utf8.substr(run_start, at - run_start));
      run_start = -1;
    }
    if (c < 0 || c >= 0x80) return false;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  }
  if (run_start >= 0) out += simplified_run(utf8.substr(run_start));
  return true;
}

}  // namespace

std::string fold_for_search(std::string_view utf8) {
  if (utf8.empty()) return {};
  if (is_ascii(utf8)) {
    std::string lower(utf8);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
  }
  std::string quick;
  if (fold_ascii_and_han(utf8, quick)) return quick;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  icu::UnicodeString folded = fold_case_and_accents(source, status);
  if (U_FAILURE(status)) return std::string(utf8);
  if (holds_han(folded)) {
    if (icu::Transliterator* simplify = traditional_to_simplified())
      simplify->transliterate(folded);
  }
  std::string out;
  folded.toUTF8String(out);
  return out;
}

PinyinReading pinyin_reading(std::string_view folded) {
  PinyinReading reading;
  if (is_ascii(folded)) return reading;
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(folded.data(), static_cast<int32_t>(folded.size())));
  bool in_run = false;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    if (!is_han(c)) {
      in_run = false;
      continue;
    }
    const std::string& syllable = syllable_of(c);
    if (syllable.empty()) continue;
    if (!in_run && !reading.syllables.empty()) {
      reading.syllables += ' ';
      reading.initials += ' ';
    }
    in_run = true;
    reading.syllables += syllable;
    reading.initials += syllable.front();
  }
  return reading;
}

static bool separates_words(UChar32 c) { return c < 0 || u_isUWhiteSpace(c) || u_iscntrl(c); }

std::vector<std::string> search_words(std::string_view folded) {
  std::vector<std::string> words;
  const auto* bytes = reinterpret_cast<const uint8_t*>(folded.data());
  const auto length = static_cast<int32_t>(folded.size());
  if (static_cast<size_t>(length) != folded.size()) return words;
  int32_t i = 0;
  int32_t word_start = -1;
  while (i < length) {
    const int32_t at = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (separates_words(c)) {
      if (word_start >= 0) words.emplace_back(folded.substr(word_start, at - word_start));
      word_start = -1;
    } else if (word_start < 0) {
      word_start = at;
    }
  }
  if (word_start >= 0) words.emplace_back(folded.substr(word_start));
  return words;
}

}  // namespace sonvela::catalog
