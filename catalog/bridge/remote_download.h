#pragma once
// A GET whose body is pulled piece by piece, so a server can forward a remote
// stream or cover as it arrives (and a client's Range reaches the remote
// unchanged). The transfer runs on the caller's thread inside `read`, under
// deadlines: none of it can hang.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/bridge/remote_result.h"
#include "catalog/bridge/remote_timeouts.h"

namespace sonvela::catalog::bridge {

// The answer's headers a forwarding server passes on. Values holding control
// characters are dropped (left empty).
struct DownloadHeaders {
  std::string content_type;
  std::optional<std::uint64_t> content_length;  // nullopt when not sent (chunked)
  std::string content_range;                    // "bytes a-b/n" or "bytes */n"
  std::string accept_ranges;                    // "bytes" or "none"
};

// Finished transfers kept for the next request to the same server, so it can
// reuse their open connection (keep-alive) instead of connecting anew. Shared
// by the downloads it lends to; safe from any thread.
// Whether a 206's Content-Range ("bytes first-last/size" or ".../*") is well
// formed and covers exactly the Content-Length sent, so a forwarded answer
// never promises one length and delivers another.
bool partial_answer_agrees(const DownloadHeaders& headers);

class TransferPool {
 public:
  TransferPool();
  ~TransferPool();
  TransferPool(const TransferPool&) = delete;
  TransferPool& operator=(const TransferPool&) = delete;

  // The kept transfers; defined where they are used.
  struct Idle;
  Idle& idle() { return *idle_; }

 private:
  std::unique_ptr<Idle> idle_;
};

class RemoteDownload {
 public:
  ~RemoteDownload();
  RemoteDownload(const RemoteDownload&) = delete;
  RemoteDownload& operator=(const RemoteDownload&) = delete;

  // The final answer's status (200, 206, 416, 404, ...).
  int status() const;
  const DownloadHeaders& headers() const;

  // Copies up to `capacity` next bytes of the body into `buffer`, waiting for
  // them if needed. 0 means the body ended as announced. An error means the
  // remote stalled past the stall deadline, closed early or sent a body that
  // did not match its length; the download is over then.
  RemoteResult<std::size_t> read(char* buffer, std::size_t capacity);

  // The whole rest of the body, or an error when it passes `limit` bytes.
  RemoteResult<std::string> read_all(std::size_t limit);

  struct State;
  explicit RemoteDownload(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

// Sends GET `url` with `range` as its Range header (when not empty) and waits
// for the answer's status line and headers (redirects are not followed).
// Fails when the connection cannot be made or the headers do not come within
// their deadlines, or when `range` holds control characters. With
// `whole_call` set, the whole transfer, body included, must end within it.
// With a `pool`, the transfer is taken from it and given back once its body
// has been read to the end.
RemoteResult<std::unique_ptr<RemoteDownload>> open_download(
    const std::string& url, std::string_view range, const RemoteTimeouts& timeouts,
    std::optional<std::chrono::milliseconds> whole_call = std::nullopt,
    const std::shared_ptr<TransferPool>& pool = nullptr);

}  // namespace sonvela::catalog::bridge
