// How search cost grows with the library, from 1,000 to 500,000 songs (and
// 1,000,000 with SONVELA_BENCH_MILLION=1), side by side with SQLite on the
// same folded keys: an FTS5 table with the trigram tokenizer, and LIKE over a
// plain table. Each answers the first page of ten and page 1,000; ours also
// the next page of a search already under way (what the service does for
// Load More). The keyword 抖音热歌 is in a quarter of the titles.

#include "catalog/ranked_search.h"
#include "catalog/track_search.h"
#include "synthetic_library.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace sonvela::catalog::bench {
namespace {

constexpr const char* kCommonKeyword = "抖音热歌";  // a quarter of the songs
constexpr const char* kRareKeyword = "晚风星河";    // exact titles, about 1 in 1,000
constexpr std::size_t kPage = 10;
constexpr std::size_t kFarPage = 1000;

struct Sized {
  std::unique_ptr<SyntheticLibrary> songs;
  sqlite3* db = nullptr;
  sqlite3_stmt* fts = nullptr;
  sqlite3_stmt* like = nullptr;
};

Sized& library_of(std::size_t size) {
  static std::map<std::size_t, Sized> built;
  Sized& entry = built[size];
  if (entry.songs) return entry;
  entry.songs = std::make_unique<SyntheticLibrary>(size);
  const Library& library = entry.songs->library();
  sqlite3_open(":memory:", &entry.db);
  sqlite3_exec(entry.db,
               "CREATE VIRTUAL TABLE fts USING fts5(key, tokenize='trigram');"
               "CREATE TABLE plain(key TEXT);BEGIN;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert_fts = nullptr;
  sqlite3_stmt* insert_plain = nullptr;
  sqlite3_prepare_v2(entry.db, "INSERT INTO fts(rowid, key) VALUES (?, ?)", -1, &insert_fts,
                     nullptr);
  sqlite3_prepare_v2(entry.db, "INSERT INTO plain(rowid, key) VALUES (?, ?)", -1, &insert_plain,
                     nullptr);
  for (std::uint32_t i = 0; i < library.size(); ++i) {
    const std::string_view key = library.search_key(i);
    for (sqlite3_stmt* insert : {insert_fts, insert_plain}) {
      sqlite3_reset(insert);
      sqlite3_bind_int64(insert, 1, i);
      sqlite3_bind_text(insert, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      sqlite3_step(insert);
    }
  }
  sqlite3_finalize(insert_fts);
  sqlite3_finalize(insert_plain);
  sqlite3_exec(entry.db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_prepare_v2(entry.db, "SELECT rowid FROM fts WHERE fts MATCH ? LIMIT ? OFFSET ?", -1,
                     &entry.fts, nullptr);
  sqlite3_prepare_v2(entry.db, "SELECT rowid FROM plain WHERE key LIKE ? LIMIT ? OFFSET ?", -1,
                     &entry.like, nullptr);
  return entry;
}

std::size_t run_query(sqlite3_stmt* statement, const std::string& pattern, std::size_t offset) {
  sqlite3_reset(statement);
  sqlite3_bind_text(statement, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(statement, 2, kPage);
  sqlite3_bind_int64(statement, 3, static_cast<sqlite3_int64>(offset));
  std::size_t rows = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
  return rows;
}

const char* keyword(const benchmark::State& state) {
  return state.range(1) == 0 ? kCommonKeyword : kRareKeyword;
}

void label(benchmark::State& state) {
  state.SetLabel(state.range(1) == 0 ? "common" : "rare");
  state.counters["songs"] = static_cast<double>(state.range(0));
}

// A fresh search (nothing cached) up to its first page.
void BM_ours_first_page(benchmark::State& state) {
  const Library& library = library_of(static_cast<std::size_t>(state.range(0))).songs->library();
  label(state);
  for (auto _ : state) {
    RankedSearch search(library, keyword(state));
    benchmark::DoNotOptimize(search.page(0, kPage));
  }
  state.counters["index_bytes_per_song"] =
      static_cast<double>(
          library_of(static_cast<std::size_t>(state.range(0))).songs->index_bytes()) /
      static_cast<double>(state.range(0));
}

// The next page of a search whose earlier pages were asked for: the cost of
// each page as a listener reads on.
void BM_ours_next_page(benchmark::State& state) {
  const Library& library = library_of(static_cast<std::size_t>(state.range(0))).songs->library();
  label(state);
  auto search = std::make_unique<RankedSearch>(library, keyword(state));
  std::size_t first = 0;
  for (auto _ : state) {
    auto page = search->page(first, kPage);
    first += kPage;
    if (page.size() < kPage) {
      state.PauseTiming();
      search = std::make_unique<RankedSearch>(library, keyword(state));
      first = 0;
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(page);
  }
}

// Page 1,000 of a fresh search: every earlier result is ranked on the way.
void BM_ours_page_1000_fresh(benchmark::State& state) {
  const Library& library = library_of(static_cast<std::size_t>(state.range(0))).songs->library();
  label(state);
  for (auto _ : state) {
    RankedSearch search(library, keyword(state));
    benchmark::DoNotOptimize(search.page((kFarPage - 1) * kPage, kPage));
  }
}

void BM_fts5_trigram(benchmark::State& state) {
  Sized& sized = library_of(static_cast<std::size_t>(state.range(0)));
  label(state);
  const std::string pattern = std::string("\"") + keyword(state) + "\"";
  const std::size_t offset = state.range(2) == 0 ? 0 : (kFarPage - 1) * kPage;
  state.counters["page"] = state.range(2) == 0 ? 1 : kFarPage;
  for (auto _ : state) benchmark::DoNotOptimize(run_query(sized.fts, pattern, offset));
}

void BM_sqlite_like(benchmark::State& state) {
  Sized& sized = library_of(static_cast<std::size_t>(state.range(0)));
  label(state);
  const std::string pattern = std::string("%") + keyword(state) + "%";
  const std::size_t offset = state.range(2) == 0 ? 0 : (kFarPage - 1) * kPage;
  state.counters["page"] = state.range(2) == 0 ? 1 : kFarPage;
  for (auto _ : state) benchmark::DoNotOptimize(run_query(sized.like, pattern, offset));
}

// SONVELA_BENCH_LARGEST caps the sizes (the smoke run keeps to small ones).
std::vector<std::int64_t> sizes() {
  std::vector<std::int64_t> out = {1'000, 10'000, 100'000, 500'000};
  if (const char* million = std::getenv("SONVELA_BENCH_MILLION");
      million != nullptr && million[0] == '1') {
    out.push_back(1'000'000);
  }
  if (const char* largest = std::getenv("SONVELA_BENCH_LARGEST")) {
    const auto cap = std::strtoll(largest, nullptr, 10);
    std::erase_if(out, [cap](std::int64_t size) { return size > cap; });
  }
  return out;
}

void ours(benchmark::internal::Benchmark* b) {
  for (const auto size : sizes()) {
    for (int rare = 0; rare < 2; ++rare) b->Args({size, rare});
  }
}

void theirs(benchmark::internal::Benchmark* b) {
  for (const auto size : sizes()) {
    for (int rare = 0; rare < 2; ++rare) {
      for (int far = 0; far < 2; ++far) b->Args({size, rare, far});
    }
  }
}

BENCHMARK(BM_ours_first_page)->Apply(ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_next_page)->Apply(ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_page_1000_fresh)->Apply(ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_fts5_trigram)->Apply(theirs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sqlite_like)->Apply(theirs)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sonvela::catalog::bench
