// Arbitrary lyrics text as a Subsonic player gets it: synced lines come out
// in time order, none before the song's start, and both answer formats
// carry every line as well-formed UTF-8.

#include "catalog/subsonic/structured_lyrics.h"
#include "catalog/subsonic/subsonic_answer.h"
#include "catalog/utf8_check.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sonvela::catalog::subsonic;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const StructuredLyrics lyrics = structure_lyrics(text);
  AnswerNode list("lyricsList");
  AnswerNode& entry = list.item("structuredLyrics");
  entry.text("lang", lyrics.language);
  std::int64_t previous = 0;
  for (const LyricsLine& line : lyrics.lines) {
    if (lyrics.synced && (line.start_ms < previous || line.start_ms < 0)) std::abort();
    previous = line.start_ms;
    entry.item("line").number("start", line.start_ms).content(line.text);
  }
  const std::string json = write_ok(AnswerFormat::json, list);
  const auto parsed = nlohmann::json::parse(json, nullptr, false);
  if (parsed.is_discarded()) std::abort();
  const auto& lines = parsed["subsonic-response"]["lyricsList"]["structuredLyrics"][0];
  if (lines.value("line", nlohmann::json::array()).size() != lyrics.lines.size()) std::abort();
  if (!sonvela::catalog::is_valid_utf8(write_ok(AnswerFormat::xml, list))) std::abort();
  return 0;
}
