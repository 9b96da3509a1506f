#include "player/player_engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bass_engine.h"
#include "platform/shared_library.h"
#include "text/code_page_conversion.h"

namespace sonvela::player {
namespace {

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}

FatalErrorHook& hook_slot() {
  static FatalErrorHook hook;
  return hook;
}

void report_fatal(const std::string& message) {
  FatalErrorHook hook;
  {
    std::lock_guard lock(hook_mutex());
    hook = hook_slot();
  }
  if (hook) {
    hook(message);
    return;
  }
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // Engine threads may still be running; no static destructors behind them.
  std::_Exit(1);
}

bool is_existing_file(const Text& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

void set_fatal_error_hook(FatalErrorHook hook) {
  std::lock_guard lock(hook_mutex());
  hook_slot() = std::move(hook);
}

PlayerEngine::PlayerEngine() : PlayerEngine(engine_library_directory()) {}

PlayerEngine::PlayerEngine(std::string library_directory, std::string library_name)
    : directory_(std::move(library_directory)), name_(std::move(library_name)) {}

PlayerEngine::~PlayerEngine() = default;

void* PlayerEngine::load_function(Function which, const char* name) {
  if (void* f = functions_[which].load(std::memory_order_acquire)) return f;
  std::string failure;
  {
    std::lock_guard lock(load_mutex_);
    if (void* f = functions_[which].load(std::memory_order_acquire)) return f;
    void* library = library_.load(std::memory_order_acquire);
    if (!library) {
      if (!directory_.empty()) library = platform::load_library(directory_ + name_);
      if (!library) library = platform::load_library(name_);
      if (library) library_.store(library, std::memory_order_release);
    }
    if (!library) {
      failure = "Cannot load the audio engine library \"" + name_ + "\".";
      // Without a private directory the carried engine was never written.
      const std::string why =
          directory_.empty() ? engine_library_directory_problem() : std::string();
      if (!why.empty()) failure += " " + why;
    } else if (void* f = platform::library_function(library, name)) {
      functions_[which].store(f, std::memory_order_release);
      return f;
    } else {
      failure = "The audio engine library \"" + name_ + "\" has no function \"" + name + "\".";
    }
  }
  report_fatal(failure);
  return nullptr;
}

template <typename F>
F* PlayerEngine::bind(Function which, const char* name) {
  return reinterpret_cast<F*>(load_function(which, name));
}

int PlayerEngine::init(int device, int frequency, int flags, void* window) {
  auto* f = bind<decltype(BASS_Init)>(kInit, "BASS_Init");
  return f ? f(device, static_cast<std::uint32_t>(frequency), static_cast<std::uint32_t>(flags),
               window, nullptr)
           : 0;
}

int PlayerEngine::free() {
  auto* f = bind<decltype(BASS_Free)>(kFree, "BASS_Free");
  return f ? f() : 0;
}

StreamHandle PlayerEngine::create_stream(const Text& file_path, const Bytes& memory,
                                         const Text& stream_url, int offset) {
  if (file_path.empty() && memory.empty() && stream_url.empty()) return 0;
  const std::int64_t start = offset;  // sign-extended
  if (!file_path.empty()) {
    // The client's texts are in the system code page; the file system's
    // names are UTF-8.
    const Text path = text::ansi_to_utf8(file_path);
    if (is_existing_file(path)) {
      auto* f = bind<decltype(BASS_StreamCreateFile)>(kStreamCreateFile, "BASS_StreamCreateFile");
      return f ? f(0, path.c_str(), start, 0, 0) : 0;
    }
  }
  if (!memory.empty()) {
    auto* f = bind<decltype(BASS_StreamCreateFile)>(kStreamCreateFile, "BASS_StreamCreateFile");
    return f ? f(1, memory.data(), start, static_cast<std::int64_t>(memory.size()), 0) : 0;
  }
  if (!stream_url.empty()) {
    auto* f = bind<decltype(BASS_StreamCreateURL)>(kStreamCreateURL, "BASS_StreamCreateURL");
    return f ? f(stream_url.c_str(), static_cast<std::uint32_t>(offset), 0, nullptr, nullptr) : 0;
  }
  return 0;
}

int PlayerEngine::play(StreamHandle handle, bool restart) {
  if (handle == 0) return 0;
  auto* f = bind<decltype(BASS_ChannelPlay)>(kChannelPlay, "BASS_ChannelPlay");
  return f ? f(handle, restart ? 1 : 0) : 0;
}

int PlayerEngine::pause(StreamHandle handle) {
  auto* f = bind<decltype(BASS_ChannelPause)>(kChannelPause, "BASS_ChannelPause");
  return f ? f(handle) : 0;
}

int PlayerEngine::stop(StreamHandle handle) {
  auto* f = bind<decltype(BASS_ChannelStop)>(kChannelStop, "BASS_ChannelStop");
  return f ? f(handle) : 0;
}

std::int64_t PlayerEngine::get_position(StreamHandle handle) {
  auto* f = bind<decltype(BASS_ChannelGetPosition)>(kChannelGetPosition, "BASS_ChannelGetPosition");
  return f ? f(handle, BASS_POS_BYTE) : -1;
}

int PlayerEngine::set_position(StreamHandle handle, std::int64_t byte_position) {
  auto* f = bind<decltype(BASS_ChannelSetPosition)>(kChannelSetPosition, "BASS_ChannelSetPosition");
  return f ? f(handle, byte_position, BASS_POS_BYTE) : 0;
}

std::int64_t PlayerEngine::get_length(StreamHandle handle) {
  auto* f = bind<decltype(BASS_ChannelGetLength)>(kChannelGetLength, "BASS_ChannelGetLength");
  return f ? f(handle, BASS_POS_BYTE) : -1;
}

Text PlayerEngine::get_tags(StreamHandle handle) {
  auto* f = bind<decltype(BASS_ChannelGetTags)>(kChannelGetTags, "BASS_ChannelGetTags");
  const char* tag = f ? f(handle, BASS_TAG_ID3) : nullptr;
  return tag ? Text(tag) : Text();
}

std::uint32_t PlayerEngine::is_active(StreamHandle handle) {
  auto* f = bind<decltype(BASS_ChannelIsActive)>(kChannelIsActive, "BASS_ChannelIsActive");
  return f ? f(handle) : 0;
}

int PlayerEngine::stream_free(StreamHandle handle) {
  auto* f = bind<decltype(BASS_StreamFree)>(kStreamFree, "BASS_StreamFree");
  return f ? f(handle) : 0;
}

int PlayerEngine::get_data(StreamHandle handle, std::array<float, 128>& levels) {
  std::array<float, 128> fresh{};
  auto* f = bind<decltype(BASS_ChannelGetData)>(kChannelGetData, "BASS_ChannelGetData");
  const auto count = f ? static_cast<std::int32_t>(f(handle, fresh.data(), BASS_DATA_FFT256)) : -1;
  levels = fresh;
  return count;
}

int PlayerEngine::set_volume(float volume) {
  auto* f = bind<decltype(BASS_SetVolume)>(kSetVolume, "BASS_SetVolume");
  return f ? f(volume) : 0;
}

float PlayerEngine::get_volume() {
  auto* f = bind<decltype(BASS_GetVolume)>(kGetVolume, "BASS_GetVolume");
  return f ? f() : -1.0f;
}

double PlayerEngine::bytes_to_seconds(StreamHandle handle, std::int64_t byte_position) {
  auto* f =
      bind<decltype(BASS_ChannelBytes2Seconds)>(kChannelBytes2Seconds, "BASS_ChannelBytes2Seconds");
  return f ? f(handle, byte_position) : -1.0;
}

std::int64_t PlayerEngine::seconds_to_bytes(StreamHandle handle, double seconds) {
  auto* f =
      bind<decltype(BASS_ChannelSeconds2Bytes)>(kChannelSeconds2Bytes, "BASS_ChannelSeconds2Bytes");
  return f ? f(handle, seconds) : -1;
}

int PlayerEngine::color_component(std::uint32_t colour, int component) {
  switch (component) {
    case 1: return static_cast<int>(colour & 0xFF);
    case 2: return static_cast<int>((colour >> 8) & 0xFF);
    case 3: return static_cast<int>((colour >> 16) & 0xFF);
    default: return 0;
  }
}

void PlayerEngine::draw_spectrum(StreamHandle handle, SpectrumCanvas& canvas,
                                 const SpectrumStyle& style) {
  std::array<float, 128> levels{};
  get_data(handle, levels);
  const int width = canvas.width();
  const int height = canvas.height();
  if (width <= 0 || height <= 0) return;
  canvas.fill_rect(0, 0, width, height, style.background);
  const int count = static_cast<int>(levels.size());
  for (int i = 0; i < count; ++i) {
    // Square root and a gain of 3 make quiet bins visible, as level meters do.
    const float bar =
        std::clamp(std::sqrt(std::max(levels[i], 0.0f)) * 3.0f * static_cast<float>(height), 0.0f,
                   static_cast<float>(height));
    bars_[i] = bar;
    peaks_[i] = std::max(peaks_[i] - static_cast<float>(style.peak_fall), bar);
    const int left = i * width / count;
    const int right = (i + 1) * width / count;
    if (right <= left) continue;  // narrower canvas than bins: every other bin
    const int bar_width = right - left > 2 ? right - left - 1 : right - left;
    const int bar_height = static_cast<int>(bar);
    if (bar_height > 0)
      canvas.fill_rect(left, height - bar_height, bar_width, bar_height, style.bar);
    const int peak = std::min(static_cast<int>(peaks_[i]), height - 1);
    if (peaks_[i] >= 1.0f) canvas.fill_rect(left, height - 1 - peak, bar_width, 1, style.peak);
  }
}

}  // namespace sonvela::player
