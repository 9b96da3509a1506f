#pragma once
// The bounded queue between a stream's reading thread and its decoding
// thread. Entries carry the seek generation ("serial") they belong to; a
// marker entry starts a new generation and tells the decoder where
// playback resumes, an end entry tells it the source is exhausted or that
// reading cannot go on from there.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

extern "C" {
#include <libavcodec/defs.h>
#include <libavcodec/packet.h>
}

namespace sonvela::engine {

class PacketQueue {
 public:
  enum class Kind { packet, restart, end };
  struct Entry {
    Kind kind = Kind::packet;
    AVPacket* packet = nullptr;  // owned; only for Kind::packet
    std::uint64_t serial = 0;
    std::int64_t restart_frame = 0;  // for Kind::restart
    double seconds = 0;              // duration of the packet
    bool data_ended = true;  // for Kind::end: the source ran out, rather than a seek failing
  };

  // What an entry costs beside its payload: the packet and its entry, the
  // padding FFmpeg adds to every buffer and the buffer's reference and
  // bookkeeping. Counted with the payload, so that a flood of tiny packets is
  // bounded too.
  static constexpr std::int64_t kBufferBookkeepingBytes = 128;
  static constexpr std::int64_t kEntryOverheadBytes =
      sizeof(AVPacket) + sizeof(Entry) + AV_INPUT_BUFFER_PADDING_SIZE + kBufferBookkeepingBytes;

  // Bounds on what is queued: seconds of audio and bytes, whichever is hit
  // first. The reader waits once either is reached and resumes when the
  // queue has drained to half, so that it wakes up rarely.
  PacketQueue(double max_seconds, std::int64_t max_bytes)
      : max_seconds_(max_seconds), max_bytes_(max_bytes) {}
  ~PacketQueue();

  // Takes ownership of `packet` (moved out). `seconds` is its duration.
  void put_packet(AVPacket* packet, double seconds, std::uint64_t serial);
  // Drops everything queued and starts generation `serial` at `frame`.
  void restart(std::uint64_t serial, std::int64_t frame);
  // `data_ended` false: the stream cannot be read from the point reached
  // (a seek failed), which says nothing about where its data ends.
  void put_end(std::uint64_t serial, bool data_ended = true);

  // Blocks while the queue is full; false when woken by close() or poke().
  bool wait_for_room();
  // Blocks until an entry is there; false after close().
  bool get(Entry& entry);
  // Wakes a waiting reader (a seek is pending).
  void poke();
  // Wakes everyone for good.
  void close();

  // The most bytes (payload and overhead) queued at once.
  std::int64_t peak_bytes() const {
    std::lock_guard lock(mutex_);
    return peak_bytes_;
  }

 private:
  bool full() const;
  void clear();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Entry> entries_;
  double seconds_ = 0;
  std::int64_t bytes_ = 0;
  std::int64_t peak_bytes_ = 0;
  double max_seconds_;
  std::int64_t max_bytes_;
  bool waiting_for_half_ = false;
  bool closed_ = false;
  std::uint64_t pokes_ = 0;
};

}  // namespace sonvela::engine
