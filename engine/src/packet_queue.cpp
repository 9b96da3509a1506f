#include "packet_queue.h"

#include <algorithm>

#include "ffmpeg_functions.h"

namespace sonvela::engine {
namespace {

std::int64_t cost(const AVPacket* packet) {
  return packet->size + PacketQueue::kEntryOverheadBytes;
}

}  // namespace

PacketQueue::~PacketQueue() { clear(); }

void PacketQueue::clear() {
  for (Entry& e : entries_) ffmpeg().av_packet_free(&e.packet);
  entries_.clear();
  seconds_ = 0;
  bytes_ = 0;
}

bool PacketQueue::full() const {
  if (entries_.empty()) return false;
  if (waiting_for_half_) return seconds_ > max_seconds_ / 2 || bytes_ > max_bytes_ / 2;
  return seconds_ >= max_seconds_ || bytes_ >= max_bytes_;
}

void PacketQueue::put_packet(AVPacket* packet, double seconds, std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  if (closed_) {
    ffmpeg().av_packet_free(&packet);
    return;
  }
  try {
    entries_.push_back(Entry{Kind::packet, packet, serial, 0, seconds});
  } catch (...) {
    ffmpeg().av_packet_free(&packet);
    throw;
  }
  seconds_ += seconds;
  bytes_ += cost(packet);
  peak_bytes_ = std::max(peak_bytes_, bytes_);
  changed_.notify_all();
}

void PacketQueue::restart(std::uint64_t serial, std::int64_t frame) {
  std::lock_guard lock(mutex_);
  clear();
  entries_.push_back(Entry{Kind::restart, nullptr, serial, frame, 0});
  changed_.notify_all();
}

void PacketQueue::put_end(std::uint64_t serial, bool data_ended) {
  std::lock_guard lock(mutex_);
  entries_.push_back(Entry{Kind::end, nullptr, serial, 0, 0, data_ended});
  changed_.notify_all();
}

bool PacketQueue::wait_for_room() {
  std::unique_lock lock(mutex_);
  const std::uint64_t pokes = pokes_;
  if (!full()) return !closed_;
  waiting_for_half_ = true;
  changed_.wait(lock, [&] { return closed_ || pokes_ != pokes || !full(); });
  waiting_for_half_ = false;
  return !closed_ && pokes_ == pokes;
}

bool PacketQueue::get(Entry& entry) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || !entries_.empty(); });
  if (closed_) return false;
  entry = entries_.front();
  entries_.pop_front();
  if (entry.kind == Kind::packet) {
    bytes_ -= cost(entry.packet);
    seconds_ -= entry.seconds;
  }
  if (entries_.empty()) {  // no rounding drift
    seconds_ = 0;
    bytes_ = 0;
  }
  if (waiting_for_half_ && !full()) changed_.notify_all();
  return true;
}

void PacketQueue::poke() {
  std::lock_guard lock(mutex_);
  ++pokes_;
  changed_.notify_all();
}

void PacketQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

}  // namespace sonvela::engine
