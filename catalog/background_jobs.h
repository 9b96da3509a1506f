#pragma once
// A few threads for work that must not hold one of the server's threads
// (which each serve many connections): scaling a large cover picture can
// take a good part of a second. Jobs run in the order given.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sonvela::catalog {

class BackgroundJobs {
 public:
  // A job is told whether it was cancelled (the jobs are stopping): it must
  // then only finish its business quickly, such as waking whoever waits.
  using Job = std::function<void(bool cancelled)>;

  explicit BackgroundJobs(unsigned threads);
  ~BackgroundJobs();  // stop()
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  void submit(Job job);
  // Waits for the running jobs, runs the queued ones cancelled, and from
  // then on runs every submitted job at once, cancelled.
  void stop();

 private:
  void work();

  std::mutex lock_;
  std::condition_variable queued_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace sonvela::catalog
