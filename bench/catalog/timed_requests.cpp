#include "timed_requests.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace sonvela::catalog::bench {
namespace {

constexpr std::size_t kPercentile = 99;

size_t keep_body(char* data, size_t size, size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

}  // namespace

void time_requests(benchmark::State& state, const std::string& url, const char* post,
                   std::string_view expect) {
  static const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!curl_ready) return state.SkipWithError("libcurl did not start");
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  std::string body;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  if (post != nullptr) curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, post);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, keep_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  std::vector<double> milliseconds;
  for (auto _ : state) {
    body.clear();
    const auto start = std::chrono::steady_clock::now();
    const CURLcode code = curl_easy_perform(curl.get());
    milliseconds.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    if (code != CURLE_OK || body.find(expect) == std::string::npos) {
      return state.SkipWithError("request failed");
    }
  }
  state.SetItemsProcessed(state.iterations());
  if (milliseconds.empty()) return;
  std::sort(milliseconds.begin(), milliseconds.end());
  state.counters["median_ms"] =
      benchmark::Counter(milliseconds[milliseconds.size() / 2], benchmark::Counter::kAvgThreads);
  state.counters["p99_ms"] = benchmark::Counter(
      milliseconds[milliseconds.size() * kPercentile / 100], benchmark::Counter::kAvgThreads);
}

}  // namespace sonvela::catalog::bench
