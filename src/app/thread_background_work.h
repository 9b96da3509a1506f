#pragma once
// Background work on threads of its own, its follow-up queued to the
// user-interface thread's event loop. Destroying the object (on the
// user-interface thread) waits for the work still running and runs every
// follow-up not yet run, so what the work acquired is never lost.

#include <QObject>

#include <condition_variable>
#include <mutex>

#include "player/background_work.h"

namespace sonvela::app {

class ThreadBackgroundWork final : public player::BackgroundWork {
 public:
  ThreadBackgroundWork() = default;
  ~ThreadBackgroundWork() override;
  ThreadBackgroundWork(const ThreadBackgroundWork&) = delete;
  ThreadBackgroundWork& operator=(const ThreadBackgroundWork&) = delete;

  void run(std::function<void()> work, std::function<void()> then) override;
  // Some work has not ended yet.
  bool busy();

 private:
  QObject receiver_;  // lives on the user-interface thread; its queued calls are the follow-ups
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace sonvela::app
