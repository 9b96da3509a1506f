#include "search/search_commands.h"

#include "platform/message_box_style.h"

#include <chrono>
#include <thread>

namespace sonvela::search {

std::atomic<int> page_number{0};

namespace {
std::atomic<int> running_workers{0};
}

void SearchCommands::handle_search_click() {
  if (controls_.keyword_text().empty()) {
    controls_.message_box(kEmptyKeywordMessage, platform::kStopStyle);
    return;
  }
  const ShownPage shown{page_number.load(), controls_.is_load_enabled()};
  controls_.save_focus();
  page_number = 1;
  start_worker(shown);
}

void SearchCommands::handle_keyword_key(int key_code) {
  if (key_code == kEnterKey) handle_search_click();
}

void SearchCommands::handle_load_more_click() {
  // Load More is enabled, or it could not have been clicked.
  const ShownPage shown{page_number.load(), true};
  controls_.save_focus();
  controls_.set_load_enabled(false);
  page_number += 1;
  start_worker(shown);
}

void SearchCommands::start_worker(ShownPage shown) {
  // One worker at a time: all three inputs are locked before it starts, and
  // its end unlocks them, so no second click can reach a handler meanwhile.
  // The handlers have noted the focus before this first lock moves it.
  controls_.set_keyword_enabled(false);
  controls_.set_search_enabled(false);
  controls_.set_load_enabled(false);
  ++running_workers;
  SearchControls& controls = controls_;
  std::thread([&controls, settings = settings_, shown] {
    search_worker(controls, settings, shown);
    --running_workers;
  }).detach();
}

int running_search_workers() { return running_workers.load(); }

bool wait_for_search_workers(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (running_workers.load() > 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace sonvela::search
