#pragma once
// The "give up now" signal FFmpeg's network code polls while it waits: a
// stream being freed, a pending seek on the reading thread, or a deadline for
// the current operation. Without a deadline FFmpeg's HTTP input can wait for
// ever on a server that stops sending.

#include <atomic>
#include <chrono>
#include <cstdint>

extern "C" {
#include <libavformat/avio.h>
}

namespace sonvela::engine {

class Interrupt {
 public:
  using Clock = std::chrono::steady_clock;

  // Aborts every blocking operation for good (the stream is being freed).
  void abort() { aborted_.store(true, std::memory_order_release); }
  bool aborted() const { return aborted_.load(std::memory_order_acquire); }

  // Interrupts the current operation without aborting the stream (a seek was
  // asked for while the reading thread waits on the network).
  void set_break(bool on) { break_.store(on, std::memory_order_release); }

  // Deadline for the operation about to start; cleared by disarm().
  void arm(std::chrono::milliseconds timeout) {
    deadline_.store(ticks(Clock::now() + timeout), std::memory_order_release);
  }
  void disarm() { deadline_.store(0, std::memory_order_release); }

  // A deadline for a whole phase (opening a stream), checked besides the
  // per-operation one.
  void arm_phase(std::chrono::milliseconds timeout) {
    phase_.store(ticks(Clock::now() + timeout), std::memory_order_release);
  }
  void disarm_phase() { phase_.store(0, std::memory_order_release); }

  bool triggered() const {
    if (aborted() || break_.load(std::memory_order_acquire)) return true;
    const std::int64_t now = ticks(Clock::now());
    const std::int64_t d = deadline_.load(std::memory_order_acquire);
    const std::int64_t p = phase_.load(std::memory_order_acquire);
    return (d != 0 && now >= d) || (p != 0 && now >= p);
  }

  AVIOInterruptCB callback() { return AVIOInterruptCB{&Interrupt::poll, this}; }

 private:
  static int poll(void* self) { return static_cast<Interrupt*>(self)->triggered() ? 1 : 0; }
  static std::int64_t ticks(Clock::time_point t) { return t.time_since_epoch().count(); }

  std::atomic<bool> aborted_{false};
  std::atomic<bool> break_{false};
  std::atomic<std::int64_t> deadline_{0};
  std::atomic<std::int64_t> phase_{0};
};

}  // namespace sonvela::engine
