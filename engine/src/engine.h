#pragma once
// The engine's process-wide state: the open output and the table of
// channels it mixes. Handles are looked up here; a channel's own work is
// done without holding the table's lock, so a slow call on one channel never
// blocks the output or another channel.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "audio_output.h"
#include "channel.h"
#include "media_input.h"

namespace sonvela::engine {

class Engine {
 public:
  static Engine& instance();
  // At process exit (or when the library is unloaded) without BASS_Free:
  // the output must stop before the table it reads goes away.
  ~Engine() { free(); }

  // The default device (-1) always comes up, through SDL when the system
  // has an output and on the engine's clock when it has none, so its success
  // is known at once; finding out which (loading SDL, asking the sound
  // server) takes a while and is done on a thread of its own. Whatever needs
  // the output waits for it.
  //
  // That thread first lets the caller's start-up rush pass: SDL's loading
  // beside a program that is still loading and faulting in its own pages
  // slows it as much as loading it in line would, the two contending for
  // the address space. It opens at once when a stream needs the output.
  bool init(int device, std::uint32_t frequency);
  // Stops the output and every channel, waiting for their threads.
  bool free();

  struct Session {
    int output_rate;
    std::uint64_t generation;  // which init the session belongs to
  };
  // The current output, or nothing when the engine is not initialised.
  // Waits for an output still being opened.
  std::optional<Session> session();

  // Registers a started channel; 0 (and the channel shut down) when the
  // engine was freed or re-initialised meanwhile.
  std::uint32_t add(std::shared_ptr<Channel> channel, const Session& session);
  std::shared_ptr<Channel> find(std::uint32_t handle) const;
  // Removes a channel from the table (the mixer no longer sees it).
  std::shared_ptr<Channel> take(std::uint32_t handle);

  // For tests only, never reached from the exported functions: the pace of
  // the no-sound device opened by later inits.
  void set_null_pace(NullPace pace) { null_pace_.store(pace, std::memory_order_relaxed); }
  // Likewise the network wait of streams opened later, which tests of a
  // silent or stalling server shorten.
  void set_network_timeout(std::chrono::milliseconds timeout) {
    network_timeout_.store(timeout.count());
  }
  std::chrono::milliseconds network_timeout() const {
    return std::chrono::milliseconds(network_timeout_.load());
  }

  bool set_volume(float volume);
  // -1 when not initialised.
  float volume() const;

 private:
  Engine() = default;
  void render(float* out, int frames);
  std::unique_ptr<AudioOutput> open_output(int device, int rate);
  // Takes over the output being opened in the background, if any.
  void settle_locked();

  std::mutex life_mutex_;  // one init or free at a time
  std::unique_ptr<AudioOutput> output_;
  std::future<std::unique_ptr<AudioOutput>> opening_;
  static constexpr std::chrono::milliseconds kStartUpRush{300};
  std::mutex gate_mutex_;
  std::condition_variable gate_;
  bool output_needed_ = false;
  std::atomic<NullPace> null_pace_{NullPace::real_time};
  std::atomic<std::chrono::milliseconds::rep> network_timeout_{kNetworkTimeout.count()};

  mutable std::mutex mutex_;  // everything below
  bool initialised_ = false;
  std::uint64_t generation_ = 0;
  int output_rate_ = 0;
  float volume_ = 1.0f;
  std::uint32_t last_handle_ = 0;
  std::vector<std::pair<std::uint32_t, std::shared_ptr<Channel>>> channels_;
};

}  // namespace sonvela::engine
