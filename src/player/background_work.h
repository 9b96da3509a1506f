#pragma once
// Work that must not hold up the user-interface thread (a cover fetch, a
// stream open) runs elsewhere; what it found is handed back to the
// user-interface thread. The application runs the work on threads of its
// own; tests run it when they choose, in the order they choose.

#include <functional>

namespace sonvela::player {

class BackgroundWork {
 public:
  virtual ~BackgroundWork() = default;
  // Runs `work` away from the user-interface thread, then `then` on it.
  // `then` always runs, also when whoever started the work has lost
  // interest, so that what the work acquired can be released.
  virtual void run(std::function<void()> work, std::function<void()> then) = 0;
};

}  // namespace sonvela::player
