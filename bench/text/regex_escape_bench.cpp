// Result extraction as the search worker does it: RegexObject with the result
// pattern over a search response, then decode_escapes of every field; beside
// a plain GBK to UTF-16 conversion of the same text as the floor, and the
// time `create` takes on hostile subjects.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "text/code_page_conversion.h"
#include "text/decode_escapes.h"
#include "text/regex_object.h"

using namespace sonvela;
using namespace sonvela::text;

namespace {

// With --benchmark_repetitions, the fastest run: on a shared machine the
// least disturbed one.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

const char* const kResultPattern =
    R"j(title":"(.*?)","author":"(.*?)","lrc":"(.*?)","url":"(.*?)","pic":"(.*?)"})j";

// Escaped CJK characters as the service writes them: backslash, u, four hex digits.
std::string escaped_cjk(std::mt19937& rng, int count) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < count; ++i) {
    const unsigned code = 0x4E00 + rng() % 0x5000;
    s += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) s += digits[(code >> shift) & 15];
  }
  return s;
}

// A search response of `results` results, each with `lyric_lines` lines of
// LRC lyrics (time tag, escaped CJK text, escaped line break).
Text response(int results, int lyric_lines) {
  std::mt19937 rng(7);
  std::string s = R"j({"code":200,"data":[)j";
  for (int r = 0; r < results; ++r) {
    const std::string id = std::to_string(1000000 + r * 7919);
    if (r) s += ',';
    s += R"j({"type":"netease","link":"http:\/\/music.163.com\/#\/song?id=)j" + id +
         R"j(","songid":)j" + id;
    s += R"j(,"title":")j" + escaped_cjk(rng, 4 + rng() % 6) + " (Live)";
    s += R"j(","author":")j" + escaped_cjk(rng, 3) + R"j(\/)j" + escaped_cjk(rng, 2);
    s += R"j(","lrc":"[ti:)j" + escaped_cjk(rng, 4) + R"j(]\n[by:]\n)j";
    for (int line = 0; line < lyric_lines; ++line) {
      char tag[16];
      std::snprintf(tag, sizeof tag, "[%02d:%02d.%02d]", line / 20, (line * 3) % 60, line % 100);
      s += tag + escaped_cjk(rng, 7 + rng() % 6) + R"j(\n)j";
    }
    s += R"j(","url":"http:\/\/music.163.com\/song\/media\/outer\/url?id=)j" + id + ".mp3";
    s += R"j(","pic":"http:\/\/p1.music.126.net\/)j" + escaped_cjk(rng, 0) + "a8Xb\\/" + id +
         R"j(.jpg?param=300x300"})j";
  }
  s += R"j(],"error":"","status":200})j";
  return Text(std::move(s));
}

const Text& page_of_10() {
  static const Text text = response(10, 32);  // about 30 KB
  return text;
}

const Text& megabyte_of_300() {
  static const Text text = response(300, 38);  // about 1 MB
  return text;
}

// The worker's road: create, then five sub-matches of every match, decoded.
std::size_t extract(const Text& text, RegexEngine engine) {
  RegexObject re(engine);
  re.create(kResultPattern, text);
  std::size_t bytes = 0;
  const int n = re.match_count();
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= 5; ++k) bytes += decode_escapes(re.sub_match_text(i, k)).size();
  return bytes;
}

void BM_ExtractPageOf10(benchmark::State& state) {
  const Text& text = page_of_10();
  const auto engine = static_cast<RegexEngine>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(extract(text, engine));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["response_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ExtractPageOf10)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("interpreter")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);

void BM_ExtractMegabyteOf300(benchmark::State& state) {
  const Text& text = megabyte_of_300();
  const auto engine = static_cast<RegexEngine>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(extract(text, engine));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["response_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ExtractMegabyteOf300)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("interpreter")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

// The floor: the same megabyte converted to UTF-16 once.
void BM_Utf16ConversionFloor(benchmark::State& state) {
  const Text& text = megabyte_of_300();
  for (auto _ : state) benchmark::DoNotOptimize(ansi_to_wide(text.view()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf16ConversionFloor)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

void BM_CreateMegabyteOf300(benchmark::State& state) {
  const Text& text = megabyte_of_300();
  const auto engine = static_cast<RegexEngine>(state.range(0));
  for (auto _ : state) {
    RegexObject re(engine);
    benchmark::DoNotOptimize(re.create(kResultPattern, text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CreateMegabyteOf300)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("interpreter")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

void BM_DecodeEscapesPageOf10(benchmark::State& state) {
  RegexObject re;
  re.create(kResultPattern, page_of_10());
  std::vector<Text> fields;
  for (int i = 1; i <= re.match_count(); ++i)
    for (int k = 1; k <= 5; ++k) fields.push_back(re.sub_match_text(i, k));
  for (auto _ : state)
    for (const Text& field : fields) benchmark::DoNotOptimize(decode_escapes(field));
  state.counters["fields"] = static_cast<double>(fields.size());
}
BENCHMARK(BM_DecodeEscapesPageOf10)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);

// Hostile subjects of 200 KB and 4 MB: the result pattern's keys repeated with no
// closing quote; results never closed, so the groups can be split in ever
// more ways; and short lines of unclosed results, where every start costs
// just under the match limit.
Text hostile(int kind, std::size_t kib) {
  std::string s;
  const std::string unit = R"j("title":"a","author":"b","lrc":"c","url":"d","pic":"e)j";
  while (s.size() < kib * 1024) {
    if (kind == 0) {
      s += R"j("title":")j";
    } else if (kind == 1) {
      s += unit;
    } else {
      for (int i = 0; i < 40; ++i) s += unit;
      s += "}\n";
    }
  }
  s += "}";
  return Text(std::move(s));
}

void BM_CreateHostile(benchmark::State& state) {
  const Text text =
      hostile(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(2)));
  const auto engine = static_cast<RegexEngine>(state.range(1));
  bool created = false;
  for (auto _ : state) {
    RegexObject re(engine);
    created = re.create(kResultPattern, text);
    benchmark::DoNotOptimize(re.match_count());
  }
  state.counters["created"] = created ? 1 : 0;
}
BENCHMARK(BM_CreateHostile)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {200, 4096}})
    ->ArgNames({"kind", "interpreter", "kib"})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

}  // namespace
