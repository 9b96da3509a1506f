#pragma once
// FFmpeg's functions as the engine calls them, bound at run time when the
// first stream opens rather than by the dynamic linker when the engine is
// loaded. FFmpeg and the codec libraries it pulls in are over a hundred
// shared objects; loading them with the engine would put that cost in front
// of every start of the client, which only needs the audio output to start.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libavutil/tx.h>
#include <libswresample/swresample.h>
}

// Every function the engine uses, with the library that exports it.
#define SONVELA_FFMPEG_FUNCTIONS(X)         \
  X(avutil, av_channel_layout_compare)      \
  X(avutil, av_channel_layout_copy)         \
  X(avutil, av_channel_layout_default)      \
  X(avutil, av_channel_layout_uninit)       \
  X(avutil, av_dict_free)                   \
  X(avutil, av_dict_set)                    \
  X(avutil, av_dict_set_int)                \
  X(avutil, av_frame_alloc)                 \
  X(avutil, av_frame_free)                  \
  X(avutil, av_frame_unref)                 \
  X(avutil, av_free)                        \
  X(avutil, av_freep)                       \
  X(avutil, av_get_bytes_per_sample)        \
  X(avutil, av_log_set_level)               \
  X(avutil, av_malloc)                      \
  X(avutil, av_max_alloc)                   \
  X(avutil, av_rescale_q)                   \
  X(avutil, av_sample_fmt_is_planar)        \
  X(avutil, av_strdup)                      \
  X(avutil, av_tx_init)                     \
  X(avutil, av_tx_uninit)                   \
  X(avcodec, av_packet_alloc)               \
  X(avcodec, av_packet_free)                \
  X(avcodec, av_packet_move_ref)            \
  X(avcodec, av_packet_unref)               \
  X(avcodec, avcodec_alloc_context3)        \
  X(avcodec, avcodec_find_decoder)          \
  X(avcodec, avcodec_flush_buffers)         \
  X(avcodec, avcodec_free_context)          \
  X(avcodec, avcodec_open2)                 \
  X(avcodec, avcodec_parameters_to_context) \
  X(avcodec, avcodec_receive_frame)         \
  X(avcodec, avcodec_send_packet)           \
  X(avformat, av_find_best_stream)          \
  X(avformat, av_read_frame)                \
  X(avformat, av_seek_frame)                \
  X(avformat, avformat_alloc_context)       \
  X(avformat, avformat_close_input)         \
  X(avformat, avformat_find_stream_info)    \
  X(avformat, avformat_open_input)          \
  X(avformat, avformat_seek_file)           \
  X(avformat, avio_alloc_context)           \
  X(avformat, avio_closep)                  \
  X(avformat, avio_context_free)            \
  X(avformat, avio_open2)                   \
  X(avformat, avio_read_partial)            \
  X(avformat, avio_seek)                    \
  X(avformat, avio_size)                    \
  X(swresample, swr_alloc_set_opts2)        \
  X(swresample, swr_convert)                \
  X(swresample, swr_free)                   \
  X(swresample, swr_get_out_samples)        \
  X(swresample, swr_init)                   \
  X(swresample, swr_set_matrix)

namespace sonvela::engine {

struct FfmpegFunctions {
#define SONVELA_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
  SONVELA_FFMPEG_FUNCTIONS(SONVELA_FFMPEG_POINTER)
#undef SONVELA_FFMPEG_POINTER
};

// Loads FFmpeg's libraries of the major versions the engine was built
// against and binds every function, once for the process; later calls only
// report the outcome. False when a library or a function is missing: then no
// stream can be opened. Also silences FFmpeg's log (the engine never prints)
// and caps the size of any one allocation FFmpeg makes (kMaxAllocation).
bool load_ffmpeg();

// Containers size tables by what their headers claim (an MP4's sample-size
// table, a FLAC metadata block) before reading them; nothing a real song
// needs comes near this, the largest being a 16 MiB picture in a FLAC file.
inline constexpr std::size_t kMaxAllocation = 32 * 1024 * 1024;

// The bound functions. Only valid after load_ffmpeg() returned true, which
// every path to a stream's input, demuxer and decoder checks first.
const FfmpegFunctions& ffmpeg();

}  // namespace sonvela::engine
