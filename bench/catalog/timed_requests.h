#pragma once
// One HTTP request timed again and again over loopback, as a client of the
// service would send it.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace sonvela::catalog::bench {

// One request per iteration on one keep-alive connection (a form POST when
// `post` is not null, else a GET), failing the benchmark when an answer lacks
// `expect`. The median and 99th-percentile milliseconds go into the counters,
// averaged over the benchmark's threads; items are requests.
void time_requests(benchmark::State& state, const std::string& url, const char* post,
                   std::string_view expect);

}  // namespace sonvela::catalog::bench
