#include "decoder.h"

#include <algorithm>
#include <array>

#include "diagnostic_log.h"
#include "ffmpeg_functions.h"
#include "stream_limits.h"

namespace sonvela::engine {
namespace {

// The resampler mixes down only layouts whose speakers it knows. Channels
// without named positions (a WAV file with more channels than any standard
// layout) go alternately to the left and the right, each side's share
// equal.
bool set_plain_downmix(SwrContext* swr, const AVChannelLayout& layout) {
  const int channels = layout.nb_channels;
  if (layout.order == AV_CHANNEL_ORDER_NATIVE || channels <= kOutputChannels) return true;
  std::array<double, kOutputChannels * kMaxChannels> matrix{};
  std::array<int, kOutputChannels> per_side{};
  for (int c = 0; c < channels; ++c) ++per_side[c % kOutputChannels];
  for (int c = 0; c < channels; ++c) {
    const int side = c % kOutputChannels;
    matrix[static_cast<std::size_t>(side * channels + c)] = 1.0 / per_side[side];
  }
  return ffmpeg().swr_set_matrix(swr, matrix.data(), channels) >= 0;
}

}  // namespace

std::unique_ptr<Decoder> Decoder::open(const Demuxer& demuxer, int output_rate) {
  const AVStream* stream = demuxer.stream();
  const AVCodec* codec = ffmpeg().avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec || output_rate <= 0) {
    log_event("stream refused: no decoder for its codec");
    return nullptr;
  }
  std::unique_ptr<Decoder> d(new Decoder());
  d->codec_ = ffmpeg().avcodec_alloc_context3(codec);
  if (!d->codec_ || ffmpeg().avcodec_parameters_to_context(d->codec_, stream->codecpar) < 0)
    return nullptr;
  d->codec_->pkt_timebase = stream->time_base;
  d->codec_->thread_count = 1;
  if (ffmpeg().avcodec_open2(d->codec_, codec, nullptr) < 0) {
    log_event("stream refused: the decoder does not accept its parameters");
    return nullptr;
  }
  // The codec's own header (FLAC's STREAMINFO, AAC's configuration) may
  // claim another format than the container did.
  if ((d->codec_->sample_rate != 0 && !acceptable_rate(d->codec_->sample_rate)) ||
      (d->codec_->ch_layout.nb_channels != 0 &&
       !acceptable_channels(d->codec_->ch_layout.nb_channels))) {
    log_eventf("stream refused: codec claims %d Hz, %d channels", d->codec_->sample_rate,
               d->codec_->ch_layout.nb_channels);
    return nullptr;
  }
  d->frame_ = ffmpeg().av_frame_alloc();
  if (!d->frame_) return nullptr;
  d->output_rate_ = output_rate;
  d->time_base_ = stream->time_base;
  d->start_pts_ = demuxer.start_pts();
  d->stream_rate_ = demuxer.sample_rate();
  return d;
}

Decoder::~Decoder() {
  ffmpeg().av_frame_free(&frame_);
  ffmpeg().swr_free(&swr_);
  ffmpeg().avcodec_free_context(&codec_);
  ffmpeg().av_channel_layout_uninit(&in_layout_);
}

void Decoder::restart_at(std::int64_t target) {
  ffmpeg().avcodec_flush_buffers(codec_);
  ffmpeg().swr_free(&swr_);  // drops the samples it was holding back
  in_format_ = -1;
  next_frame_ = target;
  emitted_until_ = target;
  drop_until_ = target;
  after_restart_ = true;
}

bool Decoder::decode(const AVPacket* packet, const Sink& sink) {
  const int sent = ffmpeg().avcodec_send_packet(codec_, packet);
  if (sent < 0 && packet) return true;  // a damaged packet is skipped, the stream goes on
  for (;;) {
    if (ffmpeg().avcodec_receive_frame(codec_, frame_) < 0) break;
    const bool more = convert(frame_, sink);
    ffmpeg().av_frame_unref(frame_);
    if (!more) return false;
  }
  if (!packet && swr_) return emit(0, nullptr, next_frame_, sink);
  return true;
}

bool Decoder::convert(const AVFrame* frame, const Sink& sink) {
  const int count = frame->nb_samples;
  if (count <= 0) return true;
  if (after_restart_) {
    // The demuxer lands at or before the target; the timestamp says where.
    after_restart_ = false;
    const std::int64_t pts =
        frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    // A timestamp beyond any real length is damage, not a place.
    std::int64_t offset = 0;
    if (pts != AV_NOPTS_VALUE && !__builtin_sub_overflow(pts, start_pts_, &offset)) {
      const std::int64_t at =
          ffmpeg().av_rescale_q(offset, time_base_, AVRational{1, stream_rate_});
      const std::int64_t limit = kMaxLengthSeconds * stream_rate_;
      if (at >= -limit && at <= limit) next_frame_ = at;
    }
    emitted_until_ = std::max(next_frame_, drop_until_);
  }
  const std::int64_t first = next_frame_;
  next_frame_ += count;
  const int skip = static_cast<int>(std::clamp<std::int64_t>(drop_until_ - first, 0, count));
  if (skip >= count) return true;
  if (!configure_resampler(frame)) return true;

  const auto format = static_cast<AVSampleFormat>(frame->format);
  const int bytes = ffmpeg().av_get_bytes_per_sample(format);
  const int channels = frame->ch_layout.nb_channels;
  const std::uint8_t* in[AV_NUM_DATA_POINTERS] = {};
  if (ffmpeg().av_sample_fmt_is_planar(format)) {
    if (channels > AV_NUM_DATA_POINTERS && skip > 0) return true;
    for (int c = 0; c < std::min(channels, AV_NUM_DATA_POINTERS); ++c)
      in[c] = frame->extended_data[c] + skip * bytes;
    if (skip == 0) {
      // extended_data may hold more planes than data[]; pass it as is.
      return emit(count, const_cast<const std::uint8_t**>(frame->extended_data), next_frame_, sink);
    }
  } else {
    in[0] = frame->extended_data[0] + static_cast<std::ptrdiff_t>(skip) * bytes * channels;
  }
  return emit(count - skip, in, next_frame_, sink);
}

bool Decoder::emit(int in_count, const std::uint8_t** in, std::int64_t kept_end, const Sink& sink) {
  // However many output frames the input makes (a low-rate stream resampled
  // up), they leave in blocks of a bounded size: the resampler keeps the
  // input it has not yet turned into output, and each later round takes more
  // of it. The stream frames covered are shared out by output frames; the
  // last block of the call ends exactly at `kept_end`.
  const std::uint8_t* no_more_input[kMaxChannels] = {};  // one per plane the resampler reads
  PcmBlock pending;
  bool have_pending = false;
  for (;;) {
    const int room = std::min(ffmpeg().swr_get_out_samples(swr_, in_count), kMaxBlockFrames);
    if (room <= 0) break;
    PcmBlock block;
    block.samples.resize(static_cast<std::size_t>(room) * kOutputChannels);
    auto* out = reinterpret_cast<std::uint8_t*>(block.samples.data());
    const int got = ffmpeg().swr_convert(swr_, &out, room, in, in_count);
    // A flush (no input at all) goes on flushing; otherwise what is left is
    // already inside the resampler.
    if (in) in = no_more_input;
    in_count = 0;
    if (got <= 0) break;  // the frames are carried by a later block
    block.samples.resize(static_cast<std::size_t>(got) * kOutputChannels);
    if (have_pending && !send(std::move(pending), kept_end, false, sink)) return false;
    pending = std::move(block);
    have_pending = true;
    if (got < room) break;
  }
  return !have_pending || send(std::move(pending), kept_end, true, sink);
}

bool Decoder::send(PcmBlock&& block, std::int64_t kept_end, bool last, const Sink& sink) {
  std::int64_t end = kept_end;
  if (!last) {
    const std::int64_t covered = ffmpeg().av_rescale_q(block.frames(), AVRational{1, output_rate_},
                                                       AVRational{1, stream_rate_});
    end = std::max(emitted_until_, std::min(emitted_until_ + covered, kept_end));
  }
  block.native_start = emitted_until_;
  block.native_frames = end - emitted_until_;
  emitted_until_ = end;
  return sink(std::move(block));
}

bool Decoder::configure_resampler(const AVFrame* frame) {
  AVChannelLayout layout{};
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    ffmpeg().av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
  } else if (ffmpeg().av_channel_layout_copy(&layout, &frame->ch_layout) < 0) {
    return false;
  }
  if (in_format_ == frame->format && in_rate_ == frame->sample_rate &&
      ffmpeg().av_channel_layout_compare(&in_layout_, &layout) == 0) {
    // As last time: ready, or refused then (retrying each frame would only
    // repeat the refusal, at the cost of building a resampler).
    ffmpeg().av_channel_layout_uninit(&layout);
    return swr_ != nullptr;
  }
  ffmpeg().swr_free(&swr_);
  in_format_ = frame->format;
  in_rate_ = frame->sample_rate;
  ffmpeg().av_channel_layout_uninit(&in_layout_);
  in_layout_ = layout;
  // A format change mid-stream passes the same checks as the stream's header.
  if (!acceptable_format(in_rate_, in_layout_.nb_channels)) {
    log_eventf("frames skipped: %d Hz, %d channels", in_rate_, in_layout_.nb_channels);
    return false;
  }
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (ffmpeg().swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_FLT, output_rate_, &in_layout_,
                                   static_cast<AVSampleFormat>(in_format_), in_rate_, 0,
                                   nullptr) < 0 ||
      !set_plain_downmix(swr_, in_layout_) || ffmpeg().swr_init(swr_) < 0) {
    log_eventf("frames skipped: no conversion from %d channels", in_layout_.nb_channels);
    ffmpeg().swr_free(&swr_);
    return false;
  }
  return true;
}

}  // namespace sonvela::engine
