#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_output.h"
#include "pcm_block.h"

namespace sonvela::engine {
namespace {

// Pulls a device-sized period at a time, as a sound card would: frames are
// due as real time passes, measured from the start on a steady clock.
class NullOutput final : public AudioOutput {
 public:
  NullOutput(int rate, Render render, NullPace pace)
      : rate_(rate), pace_(pace), render_(std::move(render)), buffer_(kPeriod * kOutputChannels) {}
  ~NullOutput() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  int rate() const override { return rate_; }
  void start() override {
    thread_ =
        std::thread(pace_ == NullPace::untimed ? &NullOutput::run_untimed : &NullOutput::run, this);
  }

 private:
  static constexpr int kPeriod = 1024;
  // After a long stall (a suspended machine) the clock jumps rather than
  // rushing through the missed time.
  static constexpr double kMaxCatchUpSeconds = 0.25;
  // Untimed: the pause between periods, which leaves the decoding threads
  // room on a busy machine instead of spinning.
  static constexpr std::chrono::milliseconds kUntimedPause{1};

  void run_untimed() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      lock.unlock();
      pull(kPeriod);
      lock.lock();
      wake_.wait_for(lock, kUntimedPause, [&] { return stopping_; });
    }
  }

  void pull(int frames) {
    std::fill_n(buffer_.data(), frames * kOutputChannels, 0.0f);
    render_(buffer_.data(), frames);
  }

  void run() {
    using Clock = std::chrono::steady_clock;
    auto origin = Clock::now();
    std::int64_t pulled = 0;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      const auto next =
          origin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                       static_cast<double>(pulled + kPeriod) / rate_));
      wake_.wait_until(lock, next, [&] { return stopping_; });
      if (stopping_) break;
      lock.unlock();
      const double elapsed = std::chrono::duration<double>(Clock::now() - origin).count();
      auto due = static_cast<std::int64_t>(elapsed * rate_) - pulled;
      if (due > kMaxCatchUpSeconds * rate_) {
        pulled += due - kPeriod;
        due = kPeriod;
      }
      while (due > 0) {
        const int n = static_cast<int>(std::min<std::int64_t>(due, kPeriod));
        pull(n);
        pulled += n;
        due -= n;
      }
      lock.lock();
    }
  }

  const int rate_;
  const NullPace pace_;
  Render render_;
  std::vector<float> buffer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioOutput> open_null_output(int rate, AudioOutput::Render render, NullPace pace) {
  if (rate <= 0) return nullptr;
  return std::make_unique<NullOutput>(rate, std::move(render), pace);
}

}  // namespace sonvela::engine
