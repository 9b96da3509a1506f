#pragma once
// ctest's smoke run of a benchmark (SONVELA_BENCH_SMOKE=1) only keeps it
// working: its figures mean nothing, so its long waits are cut short.

#include <cstdlib>

namespace sonvela::bench {

inline bool smoke_run() {
  const char* value = std::getenv("SONVELA_BENCH_SMOKE");
  return value != nullptr && value[0] == '1';
}

// `full` in a real run, `smoke` in a smoke run.
template <class T>
T unless_smoke(T full, T smoke) {
  return smoke_run() ? smoke : full;
}

}  // namespace sonvela::bench
