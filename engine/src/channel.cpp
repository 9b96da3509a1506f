/*
 * Runs one stream as two worker threads plus the output's mixer. start launches a reader that
 * moves demuxed packets into packets_ and a decoder that turns them into PcmBlocks in blocks_, and
 * mix_into drains those blocks. mutex_ guards all shared playback state, and room_ and
 * reader_wake_ let the decoder and reader sleep on it. A seek (seek_locked) raises serial_,
 * empties blocks_, restarts the packet queue and wakes both threads; queue entries and blocks of
 * an older serial are then dropped. shut_down aborts, wakes and joins both threads, and the
 * destructor calls it so that the threads never outlive the members they use.
 */
#include "channel.h"

#include <algorithm>

#include "bass_engine.h"
#include "ffmpeg_functions.h"

namespace sonvela::engine {
namespace {

constexpr int kDecodedDivisor = 2;  // half a second of output frames
constexpr std::int64_t kMinDecodedFrames = 4096;
constexpr std::int64_t kOutputFrameBytes = kOutputChannels * sizeof(float);

// Half a second of output frames, at least kMinDecodedFrames, and never more than kDecodedBytes
// worth. At 48000 Hz this gives 24000 frames; at 8000 Hz the 4000 is raised to 4096.
std::int64_t decoded_frames_bound(int output_rate) {
  return std::min(std::max<std::int64_t>(output_rate / kDecodedDivisor, kMinDecodedFrames),
                  Channel::kDecodedBytes / kOutputFrameBytes);
}

// Deleter for PacketPtr, so that every exit path frees a packet through av_packet_free.
struct PacketFree {
  void operator()(AVPacket* p) const { ffmpeg().av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

}  // namespace

std::shared_ptr<Channel> Channel::start(std::unique_ptr<Interrupt> interrupt,
                                        std::unique_ptr<Demuxer> demuxer, int output_rate) {
  if (!interrupt || !demuxer) return nullptr;
  auto decoder = Decoder::open(*demuxer, output_rate);
  if (!decoder) return nullptr;
  // Built with new because the constructor is private. Both threads receive the raw pointer, which
  // stays valid because the destructor joins them first.
  std::shared_ptr<Channel> channel(
      new Channel(std::move(interrupt), std::move(demuxer), std::move(decoder), output_rate));
  try {
    channel->reader_ = std::thread(&Channel::read_loop, channel.get());
    channel->decoder_thread_ = std::thread(&Channel::decode_loop, channel.get());
  } catch (...) {
    // If the second thread cannot be created, the first is already running and must be stopped and
    // joined before the channel is released.
    channel->shut_down();
    return nullptr;
  }
  return channel;
}

Channel::Channel(std::unique_ptr<Interrupt> interrupt, std::unique_ptr<Demuxer> demuxer,
                 std::unique_ptr<Decoder> decoder, int output_rate)
    : interrupt_(std::move(interrupt)),
      demuxer_(std::move(demuxer)),
      decoder_(std::move(decoder)),
      packets_(kPacketSeconds, kPacketBytes),
      sample_rate_(demuxer_->sample_rate()),
      block_align_(demuxer_->channels() * 2),
      max_queued_frames_(decoded_frames_bound(output_rate)),
      length_(demuxer_->length_frames()) {}

Channel::~Channel() { shut_down(); }

void Channel::shut_down() {
  // join_mutex_ keeps an explicit shut_down and the destructor from joining at once. A second call
  // finds the threads no longer joinable.
  std::lock_guard join_lock(join_mutex_);
  // Aborting the input and closing the queue come first, so that a reader blocked on the network
  // or waiting for queue room returns.
  interrupt_->abort();
  packets_.close();
  {
    std::lock_guard lock(mutex_);
    // This is set under mutex_ before the notifies, so the wait predicates in read_packets and
    // push_block see it and do not sleep again.
    shutting_down_ = true;
    state_ = State::stopped;
  }
  room_.notify_all();
  reader_wake_.notify_all();
  if (reader_.joinable()) reader_.join();
  if (decoder_thread_.joinable()) decoder_thread_.join();
}

// ---- reading thread

void Channel::read_loop() {
  try {
    read_packets();
  } catch (...) {
    // Out of memory: the source ends here, the channel stops cleanly.
    packets_.put_end(latest_serial_.load(std::memory_order_acquire));
  }
}

void Channel::read_packets() {
  const PacketPtr holder(ffmpeg().av_packet_alloc());
  AVPacket* packet = holder.get();
  if (!packet) {
    // Without a packet nothing can be read, so the source ends at once in generation 0.
    packets_.put_end(0);
    return;
  }
  std::uint64_t serial = 0;
  bool at_end = false;
  const AVRational time_base = demuxer_->stream()->time_base;
  while (!interrupt_->aborted()) {
    bool seek = false;
    std::int64_t frame = 0;
    {
      std::unique_lock lock(mutex_);
      if (at_end && !seek_pending_) {
        // After the end the reader sleeps until a seek or shutdown instead of reading again.
        reader_wake_.wait(lock, [&] { return seek_pending_ || shutting_down_; });
      }
      if (shutting_down_) break;
      if (seek_pending_) {
        seek = true;
        serial = serial_;
        frame = seek_frame_;
        seek_pending_ = false;
        // seek_locked set the break to cut a blocking read short. Clearing it lets the new
        // position be read normally.
        interrupt_->set_break(false);
      }
    }
    if (seek) {
      // The queue was restarted when the seek was asked for; packets of
      // the new generation follow its marker from here.
      at_end = !demuxer_->seek(frame);
      // A failed seek stops the channel where it was sent, but the data
      // did not end there: the length stays.
      if (at_end) packets_.put_end(serial, /*data_ended=*/false);
      continue;
    }
    if (!packets_.wait_for_room()) continue;  // a seek came in, or shutting down
    if (demuxer_->read(packet) < 0) {
      // End of the source, a failure after retries, or an interrupted wait
      // (then a seek follows and this end is of an old generation).
      packets_.put_end(serial);
      at_end = true;
      continue;
    }
    // The read packet is reused on each pass. Its data moves into a fresh packet that the queue
    // owns, which leaves `packet` blank for the next read.
    PacketPtr owned(ffmpeg().av_packet_alloc());
    if (!owned) {
      ffmpeg().av_packet_unref(packet);
      continue;
    }
    ffmpeg().av_packet_move_ref(owned.get(), packet);
    // An oversized packet is freed when `owned` goes out of scope.
    if (owned->size > kMaxPacketBytes) continue;
    const double seconds =
        owned->duration > 0 ? owned->duration * av_q2d(time_base) : kUnknownPacketSeconds;
    packets_.put_packet(owned.release(), seconds, serial);
  }
}

// ---- decoding thread

void Channel::decode_loop() {
  try {
    decode_packets();
  } catch (...) {
    // Out of memory: what was decoded plays, then the channel stops.
    std::lock_guard lock(mutex_);
    end_reached_ = true;
    end_is_data_end_ = true;
    end_frame_ = position_;
    for (const PcmBlock& b : blocks_)
      end_frame_ = std::max(end_frame_, b.native_start + b.native_frames);
  }
}

void Channel::decode_packets() {
  std::uint64_t serial = 0;
  PacketQueue::Entry entry;
  while (packets_.get(entry)) {
    // The atomic is read without mutex_, so packets of a superseded seek are skipped without
    // taking the lock. The local `serial` is the generation whose restart marker was last applied;
    // packets that arrive before their marker are ignored.
    const bool stale = entry.serial != latest_serial_.load(std::memory_order_acquire);
    if (entry.kind == PacketQueue::Kind::restart && !stale) {
      decoder_->restart_at(entry.restart_frame);
      serial = entry.serial;
    } else if (entry.kind == PacketQueue::Kind::packet) {
      // Taking ownership here frees the packet on every branch, including stale ones.
      const PacketPtr packet(entry.packet);
      if (!stale && entry.serial == serial) {
        decoder_->decode(packet.get(),
                         [&](PcmBlock&& b) { return push_block(std::move(b), serial); });
      }
    } else if (entry.kind == PacketQueue::Kind::end && !stale && entry.serial == serial) {
      // Passing nullptr drains the decoder and resampler. The end is marked only if no newer seek
      // made the sink refuse a block.
      if (decoder_->decode(nullptr,
                           [&](PcmBlock&& b) { return push_block(std::move(b), serial); })) {
        mark_end(serial, decoder_->next_frame(), entry.data_ended);
      }
    }
  }
}

bool Channel::push_block(PcmBlock&& block, std::uint64_t serial) {
  std::unique_lock lock(mutex_);
  decoder_waiting_ = true;
  // The queue can pass its bound by the one block that reaches it. A seek or shutdown also wakes
  // the wait, and a false return tells decode to stop.
  room_.wait(lock, [&] {
    return shutting_down_ || serial != serial_ || queued_frames_ < max_queued_frames_;
  });
  decoder_waiting_ = false;
  if (shutting_down_ || serial != serial_) return false;
  block.serial = serial;
  queued_frames_ += block.frames();
  peak_decoded_bytes_ = std::max(peak_decoded_bytes_, queued_frames_ * kOutputFrameBytes);
  blocks_.push_back(std::move(block));
  return true;
}

void Channel::mark_end(std::uint64_t serial, std::int64_t end_frame, bool data_ended) {
  std::lock_guard lock(mutex_);
  // An end from an older generation is ignored. Taking at least position_ keeps the stop from
  // moving the position backwards.
  if (serial != serial_) return;
  end_reached_ = true;
  end_is_data_end_ = data_ended;
  end_frame_ = std::max(end_frame, position_);
}

// ---- output side

void Channel::mix_into(float* out, int frames) {
  std::lock_guard lock(mutex_);
  if (state_ != State::playing) return;
  int done = 0;
  while (done < frames && !blocks_.empty()) {
    PcmBlock& b = blocks_.front();
    const auto n = static_cast<int>(std::min<std::int64_t>(frames - done, b.remaining()));
    const float* from = b.samples.data() + b.consumed * kOutputChannels;
    float* to = out + static_cast<std::ptrdiff_t>(done) * kOutputChannels;
    // Adds rather than copies, so several channels can sum into one buffer.
    for (int i = 0; i < n * kOutputChannels; ++i) to[i] += from[i];
    b.consumed += n;
    done += n;
    // The position follows the stream frames the consumed output frames cover, not output frames.
    position_ = b.native_at_consumed();
    // A stream can hold more than its container announced: the length
    // grows with it, so the position never passes the length.
    if (length_ >= 0 && position_ > length_) length_ = position_;
    played_since_seek_ = true;
    if (b.remaining() == 0) {
      queued_frames_ -= b.frames();
      blocks_.pop_front();
    }
  }
  if (blocks_.empty() && end_reached_) {
    // Everything up to the end has been handed out: the channel stops by
    // itself, and where the data ran out, the length is now what was
    // actually there.
    state_ = State::stopped;
    position_ = end_frame_;
    if (end_is_data_end_) length_ = end_frame_;
    stalled_ = false;
  } else {
    // A playing channel that could not fill the buffer reports itself starved.
    stalled_ = done < frames;
  }
  // Waking the decoder only at half the bound makes it refill in batches. With a bound of 24000
  // frames, it is woken at 12000 or fewer.
  if (decoder_waiting_ && queued_frames_ <= max_queued_frames_ / 2) room_.notify_one();
}

std::array<float, kSpectrumFrames> Channel::upcoming_mono() const {
  std::array<float, kSpectrumFrames> mono{};
  std::lock_guard lock(mutex_);
  std::size_t i = 0;
  for (const PcmBlock& b : blocks_) {
    for (std::int64_t f = b.consumed; f < b.frames() && i < mono.size(); ++f, ++i) {
      // The first two samples of each frame are averaged.
      mono[i] = (b.samples[f * kOutputChannels] + b.samples[f * kOutputChannels + 1]) * 0.5f;
    }
    if (i == mono.size()) break;
  }
  return mono;
}

std::int64_t Channel::upcoming_samples(float* out, std::int64_t frames) const {
  std::lock_guard lock(mutex_);
  std::int64_t copied = 0;
  for (const PcmBlock& b : blocks_) {
    const std::int64_t n = std::min(frames - copied, b.remaining());
    std::copy_n(b.samples.data() + b.consumed * kOutputChannels, n * kOutputChannels,
                out + copied * kOutputChannels);
    copied += n;
    if (copied == frames) break;
  }
  return copied;
}

// ---- controls

bool Channel::play(bool restart) {
  std::lock_guard lock(mutex_);
  if (shutting_down_) return false;
  // A fresh channel at frame 0 starts without a seek. A restart on an unseekable stream is
  // refused.
  if (restart && (played_since_seek_ || position_ != 0)) {
    if (!demuxer_->seekable()) return false;
    seek_locked(0);
  }
  state_ = State::playing;
  return true;
}

bool Channel::pause() {
  std::lock_guard lock(mutex_);
  if (state_ != State::playing) return false;
  state_ = State::paused;
  return true;
}

bool Channel::stop() {
  std::lock_guard lock(mutex_);
  state_ = State::stopped;
  return true;
}

std::uint32_t Channel::activity() const {
  std::lock_guard lock(mutex_);
  switch (state_) {
    case State::playing: return stalled_ ? BASS_ACTIVE_STALLED : BASS_ACTIVE_PLAYING;
    case State::paused: return BASS_ACTIVE_PAUSED;
    case State::stopped: break;
  }
  return BASS_ACTIVE_STOPPED;
}

std::int64_t Channel::peak_buffered_bytes() const {
  std::lock_guard lock(mutex_);
  return packets_.peak_bytes() + peak_decoded_bytes_;
}

std::int64_t Channel::position_bytes() const {
  std::lock_guard lock(mutex_);
  return position_ * block_align_;
}

std::int64_t Channel::length_bytes() const {
  std::lock_guard lock(mutex_);
  return length_ < 0 ? -1 : length_ * block_align_;
}

bool Channel::set_position_bytes(std::int64_t bytes) {
  if (bytes < 0) return false;
  // Rounds down to whole frames: with block_align_ 4, byte 10 is frame 2.
  const std::int64_t frame = bytes / block_align_;
  std::lock_guard lock(mutex_);
  // Seeking exactly to the known length is allowed.
  if (shutting_down_ || (length_ >= 0 && frame > length_)) return false;
  if (!demuxer_->seekable()) return false;
  seek_locked(frame);
  return true;
}

// Callers hold mutex_. The position changes at once, before any data of the new place is decoded.
void Channel::seek_locked(std::int64_t frame) {
  ++serial_;
  latest_serial_.store(serial_, std::memory_order_release);
  seek_pending_ = true;
  seek_frame_ = frame;
  blocks_.clear();
  queued_frames_ = 0;
  end_reached_ = false;
  position_ = frame;
  played_since_seek_ = false;
  stalled_ = false;
  // Drop what was read ahead and wake the reader wherever it waits: on the
  // network, for room in the queue, at the end.
  packets_.restart(serial_, frame);
  // The break interrupts a read in progress, and poke and the notifies wake the reader wherever it
  // waits.
  interrupt_->set_break(true);
  packets_.poke();
  reader_wake_.notify_all();
  room_.notify_all();
}

}  // namespace sonvela::engine
