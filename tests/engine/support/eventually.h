#pragma once
// Waiting for a condition with a generous limit: the limit only ends a hung
// test; nothing here measures speed.

#include <chrono>
#include <thread>

namespace sonvela::testing {

template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace sonvela::testing
