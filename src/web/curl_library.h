#pragma once
// libcurl as the program calls it, loaded on first use rather than by the
// dynamic linker at start-up: libcurl and the TLS, compression, name and
// authentication libraries it brings are some thirty shared objects, a third
// of the time before the window can show. `load_libcurl_in_background`
// loads it once the window is up, so the first search finds it ready.

#include <curl/curl.h>

// Every libcurl function the program uses.
#define SONVELA_CURL_FUNCTIONS(X)      \
  X(easy_cleanup, curl_easy_cleanup)   \
  X(easy_getinfo, curl_easy_getinfo)   \
  X(easy_init, curl_easy_init)         \
  X(easy_perform, curl_easy_perform)   \
  X(easy_reset, curl_easy_reset)       \
  X(easy_setopt, curl_easy_setopt)     \
  X(easy_strerror, curl_easy_strerror) \
  X(global_init, curl_global_init)     \
  X(slist_append, curl_slist_append)   \
  X(slist_free_all, curl_slist_free_all)

namespace sonvela::web {

struct CurlLibrary {
#define SONVELA_CURL_POINTER(member, name) decltype(&::name) member = nullptr;
  SONVELA_CURL_FUNCTIONS(SONVELA_CURL_POINTER)
#undef SONVELA_CURL_POINTER
};

// Loads libcurl, binds its functions and runs its global initialisation,
// once for the process (safe from any thread); later calls only report the
// outcome. False when libcurl is missing or will not initialise: then no
// request can be made.
bool load_libcurl();

// The bound functions; only valid after load_libcurl() returned true.
const CurlLibrary& libcurl();

// Starts load_libcurl() on a thread of its own and returns at once.
void load_libcurl_in_background();

}  // namespace sonvela::web
