#pragma once
// The bytes a stream is demuxed from, presented to FFmpeg as a custom
// AVIOContext: a range of a file, the caller's memory (read in place, never
// copied as a whole) or an http/https resource that is re-requested from
// where it broke off when the connection drops and the server offers byte
// ranges.
//
// Every input also keeps the resource's last 128 bytes once they have been
// seen, for the ID3v1 tag.

#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "bass_engine.h"
#include "interrupt.h"

extern "C" {
#include <libavformat/avio.h>
}

namespace sonvela::engine {

class MediaInput {
 public:
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;
  virtual ~MediaInput();

  // The context FFmpeg reads through; owned by this object.
  AVIOContext* avio() const { return avio_; }
  bool seekable() const { return seekable_; }
  // Size in bytes, -1 when unknown.
  std::int64_t size() const { return size_; }

  // The 128-byte ID3v1 block followed by a NUL, or nullptr while none has
  // been seen. The address stays valid for the life of the input.
  const char* id3v1_tag() const;

 protected:
  static constexpr int kTagSize = 128;  // an ID3v1 block, at the very end

  MediaInput() = default;
  // Sets up the AVIOContext once the subclass knows its size and seekability.
  bool make_context(std::int64_t size, bool seekable);
  // Offers bytes just read at logical position `at` to the tag keeper.
  void observe(std::int64_t at, const std::uint8_t* data, int n);

  virtual int read(std::uint8_t* buffer, int size) = 0;
  // SEEK_SET to an absolute logical position; returns it or a negative error.
  virtual std::int64_t seek_to(std::int64_t position) = 0;

  std::int64_t position_ = 0;  // logical position of the next byte read

 private:
  static int read_packet(void* opaque, std::uint8_t* buffer, int size);
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

  AVIOContext* avio_ = nullptr;
  std::int64_t size_ = -1;
  bool seekable_ = false;

  std::array<char, kTagSize + 1> tag_{};
  std::bitset<kTagSize> tag_seen_;
  std::atomic<bool> tag_ready_{false};
};

// The openers return nullptr when FFmpeg cannot be loaded (ffmpeg_functions.h).

// `length` 0 means to the end of the file. nullptr when the file cannot be
// opened or the range is empty or outside it.
std::unique_ptr<MediaInput> open_file_input(const char* path, std::int64_t offset,
                                            std::int64_t length);

// `length` bytes at `data`, the stream starting `offset` bytes into them.
std::unique_ptr<MediaInput> open_memory_input(const void* data, std::int64_t offset,
                                              std::int64_t length);

// How long connecting and each read may wait.
inline constexpr std::chrono::milliseconds kNetworkTimeout{5000};

// An http:// or https:// URL, starting `offset` bytes into the resource. The
// interrupt bounds every network wait (`timeout` each) and must outlive the
// input.
std::unique_ptr<MediaInput> open_url_input(const char* url, std::int64_t offset, DOWNLOADPROC* proc,
                                           void* user, Interrupt& interrupt,
                                           std::chrono::milliseconds timeout = kNetworkTimeout);

}  // namespace sonvela::engine
