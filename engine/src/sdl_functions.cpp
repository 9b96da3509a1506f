#include "sdl_functions.h"

#include <dlfcn.h>

namespace sonvela::engine {
namespace {

SdlFunctions functions;

bool bind_all() {
  // Never closed: SDL keeps threads and state for the life of the process.
  void* library = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
#define SONVELA_SDL_BIND(name)                                                          \
  functions.name = reinterpret_cast<decltype(functions.name)>(::dlsym(library, #name)); \
  if (!functions.name) return false;
  SONVELA_SDL_FUNCTIONS(SONVELA_SDL_BIND)
#undef SONVELA_SDL_BIND
  return true;
}

}  // namespace

bool load_sdl() {
  static const bool loaded = bind_all();
  return loaded;
}

const SdlFunctions& sdl() { return functions; }

}  // namespace sonvela::engine
