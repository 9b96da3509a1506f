#include "app/thread_background_work.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include <memory>
#include <system_error>
#include <thread>

namespace sonvela::app {

void ThreadBackgroundWork::run(std::function<void()> work, std::function<void()> then) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  auto task = std::make_shared<std::function<void()>>(
      [this, work = std::move(work), then = std::move(then)] {
        work();
        QMetaObject::invokeMethod(&receiver_, then, Qt::QueuedConnection);
        std::lock_guard lock(mutex_);
        --running_;
        idle_.notify_all();
      });
  try {
    std::thread([task] { (*task)(); }).detach();
  } catch (const std::system_error&) {
    (*task)();  // no thread to spare: the work runs here, its follow-up still queued
  }
}

bool ThreadBackgroundWork::busy() {
  std::lock_guard lock(mutex_);
  return running_ > 0;
}

ThreadBackgroundWork::~ThreadBackgroundWork() {
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
  }
  QCoreApplication::sendPostedEvents(&receiver_, QEvent::MetaCall);
}

}  // namespace sonvela::app
