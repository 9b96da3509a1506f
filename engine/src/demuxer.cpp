#include "demuxer.h"

#include <cstring>

#include "diagnostic_log.h"
#include "ffmpeg_functions.h"
#include "stream_limits.h"

namespace sonvela::engine {
namespace {

// Containers a music client meets. Keeping the list short keeps FFmpeg's
// playlist and reference formats (which open further files and URLs) away
// from whatever bytes a stream brings.
constexpr const char* kAudioFormats =
    "mp3,aac,mov,ogg,flac,wav,w64,matroska,asf,aiff,caf,wv,ape,tta,amr,ac3,eac3,mpc,mpc8";

}  // namespace

std::unique_ptr<Demuxer> Demuxer::open(std::unique_ptr<MediaInput> input, Interrupt* interrupt) {
  if (!input || !input->avio()) return nullptr;
  std::unique_ptr<Demuxer> d(new Demuxer());
  d->input_ = std::move(input);

  AVFormatContext* format = ffmpeg().avformat_alloc_context();
  if (!format) return nullptr;
  format->pb = d->input_->avio();
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (interrupt) format->interrupt_callback = interrupt->callback();
  format->format_whitelist = ffmpeg().av_strdup(kAudioFormats);
  format->protocol_whitelist = ffmpeg().av_strdup("none");  // no container may open other resources
  // Stream parameters come from the first frames; analysing seconds of a
  // network stream before playing would only delay the start.
  format->max_analyze_duration = AV_TIME_BASE / 4;
  if (ffmpeg().avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) {  // frees format
    log_event(interrupt && interrupt->triggered()
                  ? "stream refused: timed out reading its header"
                  : "stream refused: not audio in a known container");
    return nullptr;
  }
  d->format_ = format;
  if (ffmpeg().avformat_find_stream_info(format, nullptr) < 0) {
    log_event("stream refused: no stream information");
    return nullptr;
  }

  const int index = ffmpeg().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) {
    log_event("stream refused: no audio stream");
    return nullptr;
  }
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != index) format->streams[i]->discard = AVDISCARD_ALL;
  }
  d->stream_ = format->streams[index];
  const AVCodecParameters* par = d->stream_->codecpar;
  d->sample_rate_ = par->sample_rate;
  d->channels_ = par->ch_layout.nb_channels;
  if (!acceptable_format(d->sample_rate_, d->channels_)) {
    log_eventf("stream refused: %d Hz, %d channels", d->sample_rate_, d->channels_);
    return nullptr;
  }

  const AVRational tb = d->stream_->time_base;
  const AVRational per_frame{1, d->sample_rate_};
  d->start_pts_ = d->stream_->start_time != AV_NOPTS_VALUE ? d->stream_->start_time : 0;
  if (d->stream_->duration != AV_NOPTS_VALUE && d->stream_->duration > 0 && tb.num > 0) {
    std::int64_t duration = d->stream_->duration;
    // The MP3 demuxer counts the encoder delay, which the decoder skips and
    // which it reports as the start time, in the duration.
    if (std::strcmp(format->iformat->name, "mp3") == 0 &&
        d->stream_->start_time != AV_NOPTS_VALUE && d->stream_->start_time > 0 &&
        d->stream_->start_time < duration) {
      duration -= d->stream_->start_time;
    }
    d->length_frames_ = ffmpeg().av_rescale_q(duration, tb, per_frame);
  } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
    d->length_frames_ = ffmpeg().av_rescale_q(format->duration, AV_TIME_BASE_Q, per_frame);
  }
  // An absurd duration (a Xing or VBRI header's frame count, an MP4's
  // sample table) says nothing useful: the length is unknown.
  if (d->length_frames_ < 0 || d->length_frames_ > kMaxLengthSeconds * d->sample_rate_) {
    d->length_frames_ = -1;
  }
  return d;
}

Demuxer::~Demuxer() {
  // The AVIOContext belongs to the input, which outlives the format context.
  if (format_) ffmpeg().avformat_close_input(&format_);
}

int Demuxer::read(AVPacket* packet) {
  for (;;) {
    const int r = ffmpeg().av_read_frame(format_, packet);
    if (r < 0) return r;
    if (packet->stream_index == stream_->index) return 0;
    ffmpeg().av_packet_unref(packet);
  }
}

bool Demuxer::seek(std::int64_t frame) {
  if (!seekable()) return false;
  const std::int64_t offset =
      ffmpeg().av_rescale_q(frame, AVRational{1, sample_rate_}, stream_->time_base);
  std::int64_t ts = 0;
  if (__builtin_add_overflow(start_pts_, offset, &ts)) return false;
  int r = ffmpeg().avformat_seek_file(format_, stream_->index, INT64_MIN, ts, ts, 0);
  if (r < 0) r = ffmpeg().av_seek_frame(format_, stream_->index, ts, AVSEEK_FLAG_BACKWARD);
  if (r < 0) return false;
  format_->pb->error = 0;
  return true;
}

}  // namespace sonvela::engine
