#pragma once
// One playing stream, in the manner of ffplay: a reading thread demuxes
// packets into a bounded packet queue, a decoding thread turns them into
// output-format blocks in a bounded sample queue, and the output's mixer
// takes blocks from that queue. Positions count the stream's own frames that
// have been handed to the output; a seek changes them at once and starts a
// new generation ("serial") so that nothing decoded before it is played.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "decoder.h"
#include "demuxer.h"
#include "interrupt.h"
#include "packet_queue.h"
#include "pcm_block.h"
#include "spectrum.h"

namespace sonvela::engine {

class Channel {
 public:
  enum class State { stopped, playing, paused };

  // Read-ahead of compressed data: what carries playback through a slow
  // patch of network. Decoded audio is kept short; decoding is cheap. Each
  // queue is bounded in bytes as well as in time, so that whatever a stream
  // claims about itself, what it holds stays within a few megabytes.
  static constexpr double kPacketSeconds = 4.0;
  static constexpr std::int64_t kPacketBytes = 4 * 1024 * 1024;
  // No real audio packet comes near this (a FLAC frame at its largest block
  // size and depth is under 2 MiB); a larger one is damage and is dropped.
  static constexpr int kMaxPacketBytes = 2 * 1024 * 1024;
  // A packet without a duration counts as this long.
  static constexpr double kUnknownPacketSeconds = 0.02;
  static constexpr std::int64_t kDecodedBytes = 1024 * 1024;
  // What a channel's queues can hold at most: each may pass its bound by the
  // one entry that reached it.
  static constexpr std::int64_t kMaxBufferedBytes =
      kPacketBytes + kMaxPacketBytes + PacketQueue::kEntryOverheadBytes + kDecodedBytes +
      Decoder::kMaxBlockFrames * kOutputChannels * static_cast<std::int64_t>(sizeof(float));

  // Starts the threads; nullptr when the decoder cannot be set up. The
  // interrupt is the one the demuxer's input polls.
  static std::shared_ptr<Channel> start(std::unique_ptr<Interrupt> interrupt,
                                        std::unique_ptr<Demuxer> demuxer, int output_rate);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Stops the threads and waits for them. Idempotent.
  void shut_down();

  bool play(bool restart);
  bool pause();
  bool stop();
  // 0 stopped, 1 playing, 2 playing but starved of data, 3 paused.
  std::uint32_t activity() const;

  // The most bytes its queues have held at once (packets with their
  // overhead, decoded audio), for checking the bound above.
  std::int64_t peak_buffered_bytes() const;

  int block_align() const { return block_align_; }
  int sample_rate() const { return sample_rate_; }
  std::int64_t position_bytes() const;
  bool set_position_bytes(std::int64_t bytes);
  std::int64_t length_bytes() const;
  const char* id3v1_tag() const { return demuxer_->input().id3v1_tag(); }

  // 256 output frames about to be heard, channels averaged; frames not yet
  // decoded are zero.
  std::array<float, kSpectrumFrames> upcoming_mono() const;
  // Up to `frames` interleaved output frames about to be heard; returns how
  // many were copied.
  std::int64_t upcoming_samples(float* out, std::int64_t frames) const;

  // Called by the output's mixer: adds up to `frames` frames into `out` when
  // playing, moving the position on.
  void mix_into(float* out, int frames);

 private:
  Channel(std::unique_ptr<Interrupt> interrupt, std::unique_ptr<Demuxer> demuxer,
          std::unique_ptr<Decoder> decoder, int output_rate);
  void read_loop();
  void read_packets();
  void decode_loop();
  void decode_packets();
  bool push_block(PcmBlock&& block, std::uint64_t serial);
  void mark_end(std::uint64_t serial, std::int64_t end_frame, bool data_ended);
  void seek_locked(std::int64_t frame);

  // Declared first so that it is destroyed last: the input polls it.
  std::unique_ptr<Interrupt> interrupt_;
  std::unique_ptr<Demuxer> demuxer_;
  std::unique_ptr<Decoder> decoder_;
  PacketQueue packets_;

  const int sample_rate_;
  const int block_align_;
  const std::int64_t max_queued_frames_;

  mutable std::mutex mutex_;
  std::condition_variable room_;         // the decoder waits for room in blocks_
  std::condition_variable reader_wake_;  // the reader waits at the end for a seek
  std::deque<PcmBlock> blocks_;
  std::int64_t queued_frames_ = 0;
  std::int64_t peak_decoded_bytes_ = 0;
  bool decoder_waiting_ = false;
  State state_ = State::stopped;
  bool stalled_ = false;
  std::int64_t position_ = 0;  // stream frames handed to the output
  std::int64_t length_ = -1;   // stream frames; -1 unknown
  std::uint64_t serial_ = 0;
  std::atomic<std::uint64_t> latest_serial_{0};
  bool end_reached_ = false;
  std::int64_t end_frame_ = 0;
  bool end_is_data_end_ = true;  // else the length stays as it was when the channel stops
  bool played_since_seek_ = false;
  bool seek_pending_ = false;
  std::int64_t seek_frame_ = 0;
  bool shutting_down_ = false;

  std::mutex join_mutex_;
  std::thread reader_;
  std::thread decoder_thread_;
};

}  // namespace sonvela::engine
