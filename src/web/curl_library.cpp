#include "web/curl_library.h"

#include <dlfcn.h>

#include <system_error>
#include <thread>

namespace sonvela::web {
namespace {

CurlLibrary functions;

bool bind_all() {
  // Never closed: libcurl's global state lives as long as the process.
  void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
#define SONVELA_CURL_BIND(member, name)                                                     \
  functions.member = reinterpret_cast<decltype(functions.member)>(::dlsym(library, #name)); \
  if (!functions.member) return false;
  SONVELA_CURL_FUNCTIONS(SONVELA_CURL_BIND)
#undef SONVELA_CURL_BIND
  return functions.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

bool load_libcurl() {
  static const bool loaded = bind_all();
  return loaded;
}

const CurlLibrary& libcurl() { return functions; }

void load_libcurl_in_background() {
  try {
    std::thread([] { load_libcurl(); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the first request loads it.
  }
}

}  // namespace sonvela::web
