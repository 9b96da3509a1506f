/*
 * A fixed pool of threads runs jobs from a shared mutex-guarded deque in submission order. submit
 * queues a job and wakes one worker. stop sets stopping_, wakes every worker and joins them; the
 * workers first drain the jobs still queued, passing cancelled = true. After stop, submit never
 * queues: it runs the job on the caller's thread, cancelled.
 */
#include "catalog/background_jobs.h"

namespace sonvela::catalog {

BackgroundJobs::BackgroundJobs(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

BackgroundJobs::~BackgroundJobs() { stop(); }

void BackgroundJobs::submit(Job job) {
  {
    const std::lock_guard guard(lock_);
    if (!stopping_) {
      jobs_.push_back(std::move(job));
      queued_.notify_one();
      return;
    }
  }
  // Runs outside the lock, so a job that submits again cannot deadlock on lock_.
  job(true);
}

void BackgroundJobs::stop() {
  {
    const std::lock_guard guard(lock_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void BackgroundJobs::work() {
  std::unique_lock lock(lock_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    // A worker exits only once stopping_ is set and the queue is empty, so no queued job is
    // dropped.
    if (jobs_.empty()) return;  // stopping, nothing left
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    const bool cancelled = stopping_;
    // The lock is released while the job runs, so other workers and submit are not held up.
    lock.unlock();
    job(cancelled);
    lock.lock();
  }
}

}  // namespace sonvela::catalog
