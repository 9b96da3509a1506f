/*
 * Runs each download as one HTTP GET through libcurl's multi interface, on the calling thread.
 * open_download sets up a transfer, taken from a TransferPool when one is given, and pumps it
 * until the final headers arrive. read pumps again only when no received bytes are left, so body
 * bytes collect in State::pending through on_body and leave through read. Every wait has a
 * deadline, and State's destructor either returns a cleanly finished transfer to the pool or frees
 * it.
 */
#include "catalog/bridge/remote_download.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

#include <curl/curl.h>

namespace sonvela::catalog::bridge {
namespace {

using Clock = std::chrono::steady_clock;

// The longest single sleep in curl_multi_poll, so the deadline is checked at least once a second.
constexpr int kLongestPollMs = 1000;
// Enough for the searches and lyrics a few clients ask for at once.
constexpr std::size_t kMostIdleTransfers = 8;
// 0 turns off curl's own low-speed abort; stalls are caught instead by the stall deadline in read.
constexpr long kNoLowSpeedCheck = 0;

bool has_control_characters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL count; a CR or LF in a header value could otherwise split it into
    // extra lines.
    return byte < 0x20 || byte == 0x7F;
  });
}

// curl hands over each header line with its CR LF, so those are stripped from the end along with
// spaces and tabs.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::uint64_t> decimal_of(std::string_view text) {
  // At most 19 digits keeps the value under 10^19, below the uint64 maximum, so the sum cannot
  // overflow. A sign, a space or empty text gives nullopt.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

RemoteError error_of_transfer(CURLcode code) {
  RemoteFailure failure = RemoteFailure::unreachable;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: failure = RemoteFailure::timed_out; break;
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING: failure = RemoteFailure::broken_body; break;
    case CURLE_UNSUPPORTED_PROTOCOL:  // an answer without a status line (HTTP/0.9)
    case CURLE_WEIRD_SERVER_REPLY: failure = RemoteFailure::not_subsonic; break;
    default: break;
  }
  // curl's own text for the code: it never holds the URL (and so no
  // credential from the query).
  return RemoteError{failure, 0,
                     std::string("remote transfer failed: ") + curl_easy_strerror(code)};
}

RemoteError stalled() {
  return RemoteError{RemoteFailure::timed_out, 0, "remote server stopped sending"};
}

// curl_global_init has to run once before any handle is made; call_once keeps that true when
// downloads start on several threads at once.
void initialize_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool partial_answer_agrees(const DownloadHeaders& headers) {
  std::string_view range = headers.content_range;
  constexpr std::string_view kUnit = "bytes ";
  if (range.substr(0, kUnit.size()) != kUnit) return false;
  range.remove_prefix(kUnit.size());
  std::size_t dash = range.find('-');
  std::size_t slash = range.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return false;
  }
  auto first = decimal_of(range.substr(0, dash));
  auto last = decimal_of(range.substr(dash + 1, slash - dash - 1));
  std::string_view size_text = range.substr(slash + 1);
  auto size = decimal_of(size_text);
  if (!first || !last || *last < *first || (size_text != "*" && (!size || *last >= *size))) {
    return false;
  }
  return !headers.content_length || *headers.content_length == *last - *first + 1;
}

// Each kept transfer is a multi handle paired with its easy handle, because the multi handle holds
// the open connection. One mutex guards the list, so take and give_back may run on any thread.
struct TransferPool::Idle {
  struct Transfer {
    CURLM* multi;
    CURL* easy;
  };
  std::mutex mutex;
  std::vector<Transfer> transfers;

  ~Idle() {
    for (const Transfer& transfer : transfers) {
      curl_easy_cleanup(transfer.easy);
      curl_multi_cleanup(transfer.multi);
    }
  }

  std::optional<Transfer> take() {
    std::lock_guard lock(mutex);
    if (transfers.empty()) return std::nullopt;
    Transfer transfer = transfers.back();
    transfers.pop_back();
    return transfer;
  }

  // False when full: the caller frees the transfer then.
  bool give_back(Transfer transfer) {
    std::lock_guard lock(mutex);
    if (transfers.size() >= kMostIdleTransfers) return false;
    transfers.push_back(transfer);
    return true;
  }
};

TransferPool::TransferPool() : idle_(std::make_unique<Idle>()) {}
TransferPool::~TransferPool() = default;

// Everything one download owns. curl's callbacks receive this object's address, so it lives on the
// heap and keeps that address when RemoteDownload takes the unique_ptr.
struct RemoteDownload::State {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* request_headers = nullptr;
  std::shared_ptr<TransferPool> pool;
  RemoteTimeouts timeouts;

  int status = 0;
  bool headers_done = false;
  DownloadHeaders headers;

  std::string pending;  // body bytes received, not yet read
  std::size_t pending_read = 0;
  bool finished = false;
  CURLcode result = CURLE_OK;
  bool failed = false;  // a deadline passed: the download is over
  RemoteError failure;

  ~State() {
    // The easy handle leaves its multi handle before it is reset, pooled or freed.
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    curl_slist_free_all(request_headers);
    // Only a transfer that ended well keeps a connection worth reusing; the
    // multi handle holds that connection.
    bool reusable = pool && multi && easy && finished && result == CURLE_OK && !failed;
    if (reusable) {
      // Reset clears every option set for this request, including the pointers into this State,
      // before the pair is kept.
      curl_easy_reset(easy);
      if (pool->idle().give_back({multi, easy})) return;
    }
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }

  void take_header(std::string_view line) {
    if (line.rfind("HTTP/", 0) == 0) {
      // A new status line (after a 100 Continue, say): start over.
      headers = DownloadHeaders{};
      headers_done = false;
      // 'HTTP/1.1 206 Partial Content' yields '206' from the three characters after the first
      // space; a line with no space or no digits leaves status 0.
      std::size_t space = line.find(' ');
      status = space == std::string_view::npos
                   ? 0
                   : static_cast<int>(decimal_of(line.substr(space + 1, 3)).value_or(0));
      return;
    }
    if (trimmed(line).empty()) {
      // The blank line after a 1xx block such as 100 does not end the headers; only a blank line
      // after a status of 200 or more does.
      if (status >= 200) headers_done = true;
      return;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view name = trimmed(line.substr(0, colon));
    std::string_view value = trimmed(line.substr(colon + 1));
    // A value holding control characters is ignored, so its field keeps its empty or nullopt
    // default.
    if (has_control_characters(value)) return;
    if (same_name(name, "Content-Type")) {
      headers.content_type = value;
    } else if (same_name(name, "Content-Length")) {
      headers.content_length = decimal_of(value);
    } else if (same_name(name, "Content-Range")) {
      headers.content_range = value;
    } else if (same_name(name, "Accept-Ranges")) {
      headers.accept_ranges = value;
    }
  }

  // Runs the transfer until `done()` holds, it ends, or `deadline` passes
  // (false then).
  template <class Done>
  bool pump(Clock::time_point deadline, Done done) {
    while (!done() && !finished) {
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) {
          finished = true;
          result = message->data.result;
        }
      }
      if (done() || finished) break;
      auto now = Clock::now();
      if (now >= deadline) return false;
      long suggested = -1;
      curl_multi_timeout(multi, &suggested);
      // The +1 makes up for duration_cast truncating: with 0.4 ms left the count is 0, and the
      // poll still waits 1 ms and reaches the deadline instead of spinning.
      auto until_deadline =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
      long wait = std::min<long>(until_deadline, kLongestPollMs);
      if (suggested >= 0) wait = std::min(wait, suggested);
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), nullptr);
    }
    return true;
  }

  bool has_pending() const { return pending_read < pending.size(); }
};

namespace {

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<RemoteDownload::State*>(user);
  state->take_header(std::string_view(data, size * count));
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<RemoteDownload::State*>(user);
  // Once every earlier byte has been read, the buffer starts over, so pending holds only unread
  // bytes and does not grow across the whole body.
  if (state->pending_read == state->pending.size()) {
    state->pending.clear();
    state->pending_read = 0;
  }
  state->pending.append(data, size * count);
  return size * count;
}

}  // namespace

RemoteDownload::RemoteDownload(std::unique_ptr<State> state) : state_(std::move(state)) {}
RemoteDownload::~RemoteDownload() = default;

int RemoteDownload::status() const { return state_->status; }
const DownloadHeaders& RemoteDownload::headers() const { return state_->headers; }

RemoteResult<std::size_t> RemoteDownload::read(char* buffer, std::size_t capacity) {
  State& state = *state_;
  // A download that failed once keeps returning the same error.
  if (state.failed) return state.failure;
  if (capacity == 0) return std::size_t{0};
  if (!state.has_pending()) {
    // The stall deadline restarts at each wait, so it bounds the pause between pieces, not the
    // whole body.
    bool in_time =
        state.pump(Clock::now() + state.timeouts.stall, [&state] { return state.has_pending(); });
    if (!in_time) {
      state.failed = true;
      state.failure = stalled();
      return state.failure;
    }
  }
  // pump returns true without bytes only when the transfer finished; CURLE_OK then means the body
  // ended, reported as 0, and any other code becomes an error.
  if (!state.has_pending()) {
    if (state.result == CURLE_OK) return std::size_t{0};
    state.failed = true;
    state.failure = error_of_transfer(state.result);
    return state.failure;
  }
  std::size_t count = std::min(capacity, state.pending.size() - state.pending_read);
  std::memcpy(buffer, state.pending.data() + state.pending_read, count);
  state.pending_read += count;
  return count;
}

// Reads in 16 KiB pieces until read returns 0. With limit 10 and pieces of 8 and 4 bytes, the
// second piece makes 12 and fails.
RemoteResult<std::string> RemoteDownload::read_all(std::size_t limit) {
  std::string body;
  char piece[16384];
  for (;;) {
    auto got = read(piece, sizeof piece);
    if (!got.ok()) return got.error();
    if (got.value() == 0) return body;
    if (body.size() + got.value() > limit) {
      // Marking the download failed also keeps State's destructor from returning this transfer to
      // the pool.
      state_->failed = true;
      state_->failure = RemoteError{RemoteFailure::too_large, 0, "remote answer is too large"};
      return state_->failure;
    }
    body.append(piece, got.value());
  }
}

RemoteResult<std::unique_ptr<RemoteDownload>> open_download(
    const std::string& url, std::string_view range, const RemoteTimeouts& timeouts,
    std::optional<std::chrono::milliseconds> whole_call,
    const std::shared_ptr<TransferPool>& pool) {
  // A CR or LF in range would end the Range line and start another header, so such a range is
  // refused before any connection is made.
  if (has_control_characters(range)) {
    return RemoteError{RemoteFailure::refused, 0, "Range header holds control characters"};
  }
  initialize_curl_once();
  auto state = std::make_unique<RemoteDownload::State>();
  state->timeouts = timeouts;
  state->pool = pool;
  // A pooled pair comes back reset, so every option below is set again whichever way the handles
  // were obtained.
  if (auto kept = pool ? pool->idle().take() : std::nullopt) {
    state->multi = kept->multi;
    state->easy = kept->easy;
  } else {
    state->multi = curl_multi_init();
    state->easy = curl_easy_init();
  }
  if (!state->multi || !state->easy) {
    return RemoteError{RemoteFailure::unreachable, 0, "out of memory for a transfer"};
  }
  CURL* easy = state->easy;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, kNoLowSpeedCheck);
  if (whole_call) {
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(whole_call->count()));
  }
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  // Both callbacks receive the State itself, which is why its address has to stay fixed.
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, state.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, state.get());
  if (!range.empty()) {
    std::string line = "Range: " + std::string(range);
    state->request_headers = curl_slist_append(nullptr, line.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, state->request_headers);
  }
  curl_multi_add_handle(state->multi, easy);

  // The header wait is first_byte, or whole_call when that is shorter: 15000 ms against 2000 ms
  // gives 2000 ms.
  auto deadline =
      Clock::now() + std::min(timeouts.first_byte, whole_call.value_or(timeouts.first_byte));
  RemoteDownload::State& running = *state;
  bool in_time = running.pump(deadline, [&running] { return running.headers_done; });
  // On these early returns the State is destroyed unfinished, so the transfer is freed instead of
  // pooled.
  if (!in_time) {
    return RemoteError{RemoteFailure::timed_out, 0, "remote server did not answer in time"};
  }
  if (!running.headers_done) {
    if (running.result != CURLE_OK) return error_of_transfer(running.result);
    return RemoteError{RemoteFailure::not_subsonic, 0, "remote answer has no headers"};
  }
  return std::make_unique<RemoteDownload>(std::move(state));
}

}  // namespace sonvela::catalog::bridge
