#include "ffmpeg_functions.h"

#include <dlfcn.h>

#include <initializer_list>

extern "C" {
#include <libavutil/macros.h>
}

namespace sonvela::engine {
namespace {

// A library by its run-time name and the symbol version its functions carry,
// exactly what the dynamic linker would have asked for had the engine been
// linked against it.
struct Library {
  const char* file;
  const char* version;
  void* handle = nullptr;
};

FfmpegFunctions functions;

bool bind_all() {
  Library avutil{"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
                 "LIBAVUTIL_" AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)};
  Library avcodec{"libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                  "LIBAVCODEC_" AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)};
  Library avformat{"libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
                   "LIBAVFORMAT_" AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
  Library swresample{"libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
                     "LIBSWRESAMPLE_" AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR)};
  // Never closed: FFmpeg stays for the life of the process, as a library the
  // engine were linked against would.
  for (Library* library : {&avutil, &avcodec, &avformat, &swresample}) {
    library->handle = ::dlopen(library->file, RTLD_NOW | RTLD_LOCAL);
    if (!library->handle) return false;
  }
#define SONVELA_FFMPEG_BIND(library, name)                     \
  functions.name = reinterpret_cast<decltype(functions.name)>( \
      ::dlvsym(library.handle, #name, library.version));       \
  if (!functions.name) return false;
  SONVELA_FFMPEG_FUNCTIONS(SONVELA_FFMPEG_BIND)
#undef SONVELA_FFMPEG_BIND
  functions.av_log_set_level(AV_LOG_QUIET);
  // FFmpeg serves only the engine in this process, so the cap is the engine's.
  functions.av_max_alloc(kMaxAllocation);
  return true;
}

}  // namespace

bool load_ffmpeg() {
  static const bool loaded = bind_all();
  return loaded;
}

const FfmpegFunctions& ffmpeg() { return functions; }

}  // namespace sonvela::engine
