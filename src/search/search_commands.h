#pragma once
// Search, Enter and Load More: each sets the page and starts one worker
// thread that posts the query and fills the list.

#include <atomic>
#include <chrono>
#include <optional>

#include "search/search_controls.h"
#include "text/text.h"

namespace sonvela::search {

struct SearchSettings {
  // The client leaves the timeout out and keeps the web layer's default.
  SearchSettings(Text host, std::optional<int> timeout_seconds = std::nullopt)
      : host(std::move(host)),
        timeout(timeout_seconds ? std::optional(std::chrono::milliseconds(
                                      std::chrono::seconds(*timeout_seconds)))
                                : std::nullopt) {}
  // Tests and benchmarks give a fraction of a second, so a silent server
  // does not hold them for long.
  SearchSettings(Text host, std::chrono::milliseconds timeout)
      : host(std::move(host)), timeout(timeout) {}

  Text host;  // the search service's host[:port], compiled into the client
  std::optional<std::chrono::milliseconds> timeout;  // every phase of the request
};

// What the window showed before a request was started: a request that fails
// puts it back.
struct ShownPage {
  int page_number = 0;
  bool load_enabled = false;
};

// The page the next or running request asks for; shared by the handlers
// (writers, user-interface thread) and the worker (reader).
extern std::atomic<int> page_number;

class SearchCommands {
 public:
  SearchCommands(SearchControls& controls, SearchSettings settings)
      : controls_(controls), settings_(std::move(settings)) {}

  void handle_search_click();
  void handle_keyword_key(int key_code);
  void handle_load_more_click();

 private:
  void start_worker(ShownPage shown);
  SearchControls& controls_;
  SearchSettings settings_;
};

// The worker, run on its own thread: posts one page and fills the list; when
// the request gets no answer it puts `shown` back and tells the person.
void search_worker(SearchControls& controls, const SearchSettings& settings, ShownPage shown = {});

// How many workers are running; tests and benchmarks wait for 0.
int running_search_workers();
bool wait_for_search_workers(int timeout_ms);

inline constexpr const char* kEmptyKeywordMessage = "The name of the song can not be empty.";
inline constexpr int kEnterKey = 13;

}  // namespace sonvela::search
