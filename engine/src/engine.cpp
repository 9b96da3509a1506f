#include "engine.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "bass_engine.h"

namespace sonvela::engine {
namespace {

// The output rates init accepts.
constexpr std::uint32_t kMinOutputRate = 8000;
constexpr std::uint32_t kMaxOutputRate = 384000;

}  // namespace

Engine& Engine::instance() {
  static Engine engine;
  return engine;
}

std::unique_ptr<AudioOutput> Engine::open_output(int device, int rate) {
  auto render = [this](float* out, int frames) { this->render(out, frames); };
  const NullPace pace = null_pace_.load(std::memory_order_relaxed);
  if (device == 0) return open_null_output(rate, render, pace);
  auto output = open_sdl_output(device, rate, render);
  // A machine without any output still runs its tracks, on the clock.
  if (!output && device == -1) output = open_null_output(rate, render, pace);
  return output;
}

bool Engine::init(int device, std::uint32_t frequency) {
  std::lock_guard life(life_mutex_);
  if (output_ || opening_.valid() || device < BASS_DEVICE_DEFAULT || frequency < kMinOutputRate ||
      frequency > kMaxOutputRate) {
    return false;
  }
  const int rate = static_cast<int>(frequency);
  if (device == -1) {
    try {
      {
        std::lock_guard gate(gate_mutex_);
        output_needed_ = false;
      }
      opening_ = std::async(std::launch::async, [this, rate] {
        {
          std::unique_lock gate(gate_mutex_);
          gate_.wait_for(gate, kStartUpRush, [this] { return output_needed_; });
        }
        auto output = open_output(-1, rate);
        end_sdl_thread();
        return output;
      });
      std::lock_guard lock(mutex_);
      initialised_ = true;
      ++generation_;
      volume_ = 1.0f;
      return true;
    } catch (const std::system_error&) {
      // No thread to spare: open it here.
    }
  }
  auto output = open_output(device, rate);
  if (!output) return false;
  {
    std::lock_guard lock(mutex_);
    initialised_ = true;
    ++generation_;
    output_rate_ = output->rate();
    volume_ = 1.0f;
  }
  output->start();
  output_ = std::move(output);
  return true;
}

void Engine::settle_locked() {
  if (!opening_.valid()) return;
  {
    std::lock_guard gate(gate_mutex_);
    output_needed_ = true;
  }
  gate_.notify_all();
  std::unique_ptr<AudioOutput> output;
  try {
    output = opening_.get();
  } catch (...) {
    // Out of memory on the way: as when nothing could be opened.
  }
  if (!output) {
    std::lock_guard lock(mutex_);
    initialised_ = false;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    output_rate_ = output->rate();
  }
  output->start();
  output_ = std::move(output);
}

bool Engine::free() {
  std::lock_guard life(life_mutex_);
  settle_locked();
  if (!output_) return false;
  std::vector<std::pair<std::uint32_t, std::shared_ptr<Channel>>> channels;
  {
    std::lock_guard lock(mutex_);
    initialised_ = false;
    channels.swap(channels_);
  }
  output_.reset();  // no render call runs after this
  finish_sdl_audio();
  for (auto& entry : channels) entry.second->shut_down();
  return true;
}

std::optional<Engine::Session> Engine::session() {
  std::lock_guard life(life_mutex_);
  settle_locked();
  std::lock_guard lock(mutex_);
  if (!initialised_) return std::nullopt;
  return Session{output_rate_, generation_};
}

std::uint32_t Engine::add(std::shared_ptr<Channel> channel, const Session& session) {
  {
    std::lock_guard lock(mutex_);
    if (initialised_ && generation_ == session.generation) {
      // Never 0, never one still in use.
      do {
        ++last_handle_;
      } while (last_handle_ == 0 ||
               std::any_of(channels_.begin(), channels_.end(),
                           [&](const auto& e) { return e.first == last_handle_; }));
      channels_.emplace_back(last_handle_, std::move(channel));
      return last_handle_;
    }
  }
  channel->shut_down();
  return 0;
}

std::shared_ptr<Channel> Engine::find(std::uint32_t handle) const {
  std::lock_guard lock(mutex_);
  for (const auto& e : channels_) {
    if (e.first == handle) return e.second;
  }
  return nullptr;
}

std::shared_ptr<Channel> Engine::take(std::uint32_t handle) {
  std::lock_guard lock(mutex_);
  for (auto it = channels_.begin(); it != channels_.end(); ++it) {
    if (it->first == handle) {
      auto channel = std::move(it->second);
      channels_.erase(it);
      return channel;
    }
  }
  return nullptr;
}

bool Engine::set_volume(float volume) {
  if (!(volume >= 0.0f && volume <= 1.0f)) return false;  // also refuses NaN
  std::lock_guard lock(mutex_);
  if (!initialised_) return false;
  volume_ = volume;
  return true;
}

float Engine::volume() const {
  std::lock_guard lock(mutex_);
  return initialised_ ? volume_ : -1.0f;
}

void Engine::render(float* out, int frames) {
  std::lock_guard lock(mutex_);
  for (auto& e : channels_) e.second->mix_into(out, frames);
  const float volume = volume_;
  for (int i = 0; i < frames * kOutputChannels; ++i)
    out[i] = std::clamp(out[i] * volume, -1.0f, 1.0f);
}

}  // namespace sonvela::engine
