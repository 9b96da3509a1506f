// Header completion and cookie merging: the plain C++ around each request.

#include <benchmark/benchmark.h>

#include "web/cookies.h"
#include "web/header_lines.h"

namespace sonvela::web {
namespace {

// "name=value; ..." with `count` entries starting at `first`.
Text cookie_text(int first, int count, const char* value) {
  Text out;
  for (int i = first; i < first + count; ++i) {
    if (i != first) out += std::string_view("; ");
    out += Text("cookie_" + std::to_string(i) + "=" + value + std::to_string(i));
  }
  return out;
}

// Completing an empty POST header text, then merging a response's 20 cookies
// (half of them new names) into a 20-cookie text.
void BM_CompleteHeadersAndMerge20(benchmark::State& state) {
  const Text url = "http://music.example.test/music/so/";
  const Text old_cookies = cookie_text(0, 20, "old");
  const Text new_cookies = cookie_text(10, 20, "new");
  for (auto _ : state) {
    Text headers = complete_headers(Text(), url, 1);
    Text cookies = old_cookies;
    Text merged = merge_cookies(cookies, new_cookies);
    benchmark::DoNotOptimize(headers);
    benchmark::DoNotOptimize(merged);
  }
}
BENCHMARK(BM_CompleteHeadersAndMerge20)->Unit(benchmark::kMicrosecond);

// Collecting 20 Set-Cookie lines of a response and merging them, as every
// web_request with cookies does.
void BM_CollectAndMerge20SetCookieLines(benchmark::State& state) {
  Text response_headers = "Content-Type: application/json; charset=utf-8";
  for (int i = 0; i < 20; ++i)
    response_headers += Text("\r\nSet-Cookie: cookie_" + std::to_string(i + 10) + "=new" +
                             std::to_string(i) + "; Path=/; HttpOnly");
  const Text old_cookies = cookie_text(0, 20, "old");
  for (auto _ : state) {
    Text cookies = old_cookies;
    Text merged = merge_cookies(cookies, collect_response_cookies(response_headers));
    benchmark::DoNotOptimize(merged);
  }
}
BENCHMARK(BM_CollectAndMerge20SetCookieLines)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sonvela::web
