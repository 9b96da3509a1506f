// A stand-in engine library that records the calls PlayerEngine makes. It
// lacks BASS_GetVolume on purpose, for the missing-function path. Built
// twice, as "bass.dll" in two directories, with different identities.

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "bass_engine.h"

// Gives each export C linkage and default visibility, so the library can be searched for each
// function by its plain, unmangled name.
#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

// Guards log_text, which every recorded call appends to and fake_engine_take_log empties, so calls
// from several threads neither interleave nor get lost.
std::mutex mutex;
std::string log_text;

void record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void record(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  // Formats into a fixed 512-byte buffer before locking; vsnprintf cuts a longer line short
  // instead of overflowing.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard lock(mutex);
  log_text += line;
  log_text += '\n';
}

}  // namespace

FAKE_API const char* fake_engine_identity() { return FAKE_ENGINE_IDENTITY; }

// The calls so far, one per line; reading clears the log.
FAKE_API const char* fake_engine_take_log() {
  // Static, so the returned pointer stays valid after return, but only until the next call swaps
  // again; callers copy it first.
  static std::string taken;
  std::lock_guard lock(mutex);
  // The swap hands the whole log over under one lock; clearing then drops the text taken last
  // time, which the swap moved into log_text.
  taken.swap(log_text);
  log_text.clear();
  return taken.c_str();
}

FAKE_API BASS_BOOL BASS_Init(int32_t device, uint32_t freq, uint32_t flags, void* window,
                             const void* clsid) {
  record("BASS_Init %d %u %u %p %p", device, freq, flags, window, clsid);
  return 1;
}
FAKE_API BASS_BOOL BASS_Free(void) {
  record("BASS_Free");
  return 1;
}
FAKE_API BASS_BOOL BASS_SetVolume(float volume) {
  record("BASS_SetVolume %.2f", volume);
  return 1;
}
FAKE_API HSTREAM BASS_StreamCreateFile(BASS_BOOL mem, const void* file, int64_t offset,
                                       int64_t length, uint32_t flags) {
  // A memory stream logs only its first byte as a decimal number, e.g. a buffer starting with 'P'
  // logs 80; the to_string temporary lives until record returns.
  record("BASS_StreamCreateFile %d %s %" PRId64 " %" PRId64 " %u", mem,
         mem ? std::to_string(static_cast<const unsigned char*>(file)[0]).c_str()
             : static_cast<const char*>(file),
         offset, length, flags);
  // The handle shows how the stream was opened: 11 from a file name, 12 from memory, and 13 from a
  // URL.
  return mem ? 12 : 11;
}
FAKE_API HSTREAM BASS_StreamCreateURL(const char* url, uint32_t offset, uint32_t flags,
                                      DOWNLOADPROC* proc, void* user) {
  record("BASS_StreamCreateURL %s %u %u %p %p", url, offset, flags, reinterpret_cast<void*>(proc),
         user);
  return 13;
}
FAKE_API BASS_BOOL BASS_StreamFree(HSTREAM handle) {
  record("BASS_StreamFree %u", handle);
  return 1;
}
FAKE_API BASS_BOOL BASS_ChannelPlay(uint32_t handle, BASS_BOOL restart) {
  record("BASS_ChannelPlay %u %d", handle, restart);
  return 1;
}
FAKE_API BASS_BOOL BASS_ChannelPause(uint32_t handle) {
  record("BASS_ChannelPause %u", handle);
  return 1;
}
FAKE_API BASS_BOOL BASS_ChannelStop(uint32_t handle) {
  record("BASS_ChannelStop %u", handle);
  return 1;
}
FAKE_API uint32_t BASS_ChannelIsActive(uint32_t handle) {
  record("BASS_ChannelIsActive %u", handle);
  return 3;
}
FAKE_API int64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode) {
  record("BASS_ChannelGetPosition %u %u", handle, mode);
  return 4096;
}
FAKE_API BASS_BOOL BASS_ChannelSetPosition(uint32_t handle, int64_t position, uint32_t mode) {
  record("BASS_ChannelSetPosition %u %" PRId64 " %u", handle, position, mode);
  return 1;
}
FAKE_API int64_t BASS_ChannelGetLength(uint32_t handle, uint32_t mode) {
  record("BASS_ChannelGetLength %u %u", handle, mode);
  return -1;
}
FAKE_API const char* BASS_ChannelGetTags(uint32_t handle, uint32_t tags) {
  record("BASS_ChannelGetTags %u %u", handle, tags);
  // The tag tells which of the stand-ins answered.
  static const std::string tag = std::string("TAG") + FAKE_ENGINE_IDENTITY;
  return handle == 11 ? tag.c_str() : nullptr;
}
// Handle 11 gets a level of 0.25 in bin 5; any other handle fails without
// writing.
FAKE_API uint32_t BASS_ChannelGetData(uint32_t handle, void* buffer, uint32_t length) {
  record("BASS_ChannelGetData %u %#x", handle, length);
  if (handle != 11) return 0xFFFFFFFFu;
  auto* levels = static_cast<float*>(buffer);
  // Writes 128 floats, 512 bytes, whatever length asks for, and returns that byte count.
  for (int i = 0; i < 128; ++i) levels[i] = i == 5 ? 0.25f : 0.0f;
  return 512;
}
FAKE_API double BASS_ChannelBytes2Seconds(uint32_t handle, int64_t position) {
  record("BASS_ChannelBytes2Seconds %u %" PRId64, handle, position);
  // Both conversions use the same 176400 bytes per second, e.g. the 4096 from GetPosition gives
  // about 0.023 s.
  return static_cast<double>(position) / 176400.0;
}
FAKE_API int64_t BASS_ChannelSeconds2Bytes(uint32_t handle, double seconds) {
  record("BASS_ChannelSeconds2Bytes %u %.3f", handle, seconds);
  // The cast truncates toward zero, so 0.5 s gives 88200 bytes and 1.0000001 s gives 176400.
  return static_cast<int64_t>(seconds * 176400.0);
}
