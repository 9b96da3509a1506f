#include "app/exit_routines.h"

#include <utility>
#include <vector>

namespace sonvela::app {

namespace {
std::vector<std::function<void()>>& routines() {
  static auto* list = new std::vector<std::function<void()>>;  // outlives static destruction
  return *list;
}
}  // namespace

void register_exit_routine(std::function<void()> routine) {
  routines().push_back(std::move(routine));
}

void run_exit_routines() {
  auto pending = std::move(routines());
  routines().clear();
  for (auto& routine : pending)
    if (routine) routine();
}

}  // namespace sonvela::app
