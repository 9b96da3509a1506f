#include "quiet_alsa.h"

#include <dlfcn.h>

namespace sonvela::engine {
namespace {

// ALSA's snd_lib_error_handler_t.
using ErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                              const char* fmt, ...);
using SetErrorHandler = int (*)(ErrorHandler);

void drop_message(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

QuietAlsa::QuietAlsa() {
  library_ = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!library_) return;
  set_handler_ = ::dlsym(library_, "snd_lib_error_set_handler");
  if (set_handler_) reinterpret_cast<SetErrorHandler>(set_handler_)(&drop_message);
}

QuietAlsa::~QuietAlsa() {
  if (set_handler_) reinterpret_cast<SetErrorHandler>(set_handler_)(nullptr);
  if (library_) ::dlclose(library_);
}

}  // namespace sonvela::engine
