#pragma once
// The engine operations the now-playing controller uses, as the engine
// wrapper offers them. The client adapts its one `player` to this; tests
// substitute a scripted engine.

#include <cstdint>

#include "text/text.h"

namespace sonvela::player {

class PlaybackEngine {
 public:
  virtual ~PlaybackEngine() = default;
  virtual std::uint32_t open_url(const Text& url) = 0;  // create_stream with stream_url alone
  virtual int play(std::uint32_t handle, bool restart = true) = 0;
  virtual int pause(std::uint32_t handle) = 0;
  virtual int stop(std::uint32_t handle) = 0;
  virtual int stream_free(std::uint32_t handle) = 0;
  virtual std::uint32_t is_active(
      std::uint32_t handle) = 0;  // kActivityStopped ... kActivityPaused
  virtual std::int64_t get_position(std::uint32_t handle) = 0;
  virtual int set_position(std::uint32_t handle, std::int64_t byte_position) = 0;
  virtual std::int64_t get_length(std::uint32_t handle) = 0;
  virtual double bytes_to_seconds(std::uint32_t handle, std::int64_t byte_position) = 0;
};

}  // namespace sonvela::player
