// Arbitrary bytes through the engine's reading and decoding path, on one
// thread: probing, demuxing, decoding, resampling and the position
// bookkeeping of every block, then a seek into the middle. Whatever the
// header claims, what is opened lies within the engine's limits and no block
// exceeds its bound.

#include <cstdint>
#include <cstdlib>

#include "decoder.h"
#include "demuxer.h"
#include "media_input.h"
#include "stream_limits.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace sonvela::engine;

namespace {

constexpr std::int64_t kMaxFrames = 1 << 20;
constexpr int kMaxPackets = 4000;

// Decodes up to the limits; aborts on a block that breaks the invariants
// the mixer relies on.
void decode_some(Demuxer& demuxer, Decoder& decoder, AVPacket* packet) {
  std::int64_t frames = 0;
  std::int64_t last_end = -1;
  auto sink = [&](PcmBlock&& block) {
    if (block.native_frames < 0 || block.frames() <= 0 || block.frames() > Decoder::kMaxBlockFrames)
      std::abort();
    if (last_end >= 0 && block.native_start < last_end) std::abort();
    last_end = block.native_start + block.native_frames;
    frames += block.frames();
    return frames < kMaxFrames;
  };
  for (int i = 0; i < kMaxPackets && frames < kMaxFrames && demuxer.read(packet) >= 0; ++i) {
    const bool more = decoder.decode(packet, sink);
    av_packet_unref(packet);
    if (!more) return;
  }
  decoder.decode(nullptr, sink);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  av_log_set_level(AV_LOG_QUIET);
  auto demuxer =
      Demuxer::open(open_memory_input(data, 0, static_cast<std::int64_t>(size)), nullptr);
  if (!demuxer) return 0;
  if (!acceptable_format(demuxer->sample_rate(), demuxer->channels())) std::abort();
  if (demuxer->length_frames() > kMaxLengthSeconds * demuxer->sample_rate()) std::abort();
  auto decoder = Decoder::open(*demuxer, 44100);
  if (!decoder) return 0;
  AVPacket* packet = av_packet_alloc();
  decode_some(*demuxer, *decoder, packet);
  const std::int64_t middle = demuxer->length_frames() > 0 ? demuxer->length_frames() / 2 : 1000;
  if (demuxer->seek(middle)) {
    decoder->restart_at(middle);
    decode_some(*demuxer, *decoder, packet);
  }
  (void)demuxer->input().id3v1_tag();
  av_packet_free(&packet);
  return 0;
}
