#pragma once
// Decoding side of a stream: FFmpeg's decoder for the demuxer's audio stream,
// with a resampler to the output's float stereo format. Counts the stream's
// own frames so that every block knows which part of the stream it is, and
// drops samples before a seek target so that playback resumes exactly there.

#include <cstdint>
#include <functional>
#include <memory>

#include "demuxer.h"
#include "pcm_block.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswresample/swresample.h>
}

namespace sonvela::engine {

class Decoder {
 public:
  // The most output frames one block carries.
  static constexpr int kMaxBlockFrames = 8192;

  static std::unique_ptr<Decoder> open(const Demuxer& demuxer, int output_rate);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Receives each finished block; returns false to stop the decode call.
  using Sink = std::function<bool(PcmBlock&&)>;

  // Feeds one packet, or nullptr at the end of the stream to drain the
  // decoder and the resampler. A packet the decoder rejects is skipped.
  // Returns false when the sink asked to stop.
  bool decode(const AVPacket* packet, const Sink& sink);

  // Forgets buffered state after the demuxer moved; output resumes at
  // stream frame `target`.
  void restart_at(std::int64_t target);

  // The stream frame after the last one decoded (the end, once drained).
  std::int64_t next_frame() const { return next_frame_; }

 private:
  Decoder() = default;
  bool convert(const AVFrame* frame, const Sink& sink);
  bool emit(int in_count, const std::uint8_t** in, std::int64_t kept_end, const Sink& sink);
  bool send(PcmBlock&& block, std::int64_t kept_end, bool last, const Sink& sink);
  bool configure_resampler(const AVFrame* frame);

  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwrContext* swr_ = nullptr;
  int output_rate_ = 0;
  AVRational time_base_{1, 1};
  std::int64_t start_pts_ = 0;
  int stream_rate_ = 0;

  // What the resampler was last set up for, or refused.
  int in_format_ = -1;
  int in_rate_ = 0;
  AVChannelLayout in_layout_{};

  std::int64_t next_frame_ = 0;     // stream frame of the next decoded sample
  std::int64_t emitted_until_ = 0;  // stream frames accounted for by blocks so far
  std::int64_t drop_until_ = 0;     // samples before this frame are dropped
  bool after_restart_ = false;      // next frame's timestamp places it
};

}  // namespace sonvela::engine
