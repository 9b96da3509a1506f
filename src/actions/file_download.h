#pragma once
// One download to disk on a worker thread, with progress and cancel. The body
// goes to a hidden temporary file beside the target and takes the target's
// name only when it is complete, so a failed or cancelled download leaves
// nothing, and a file already there stays whole until the new one replaces
// it in one rename.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace sonvela::actions {

struct DownloadProgress {
  std::int64_t received = 0;
  std::int64_t total = -1;  // -1 when the server does not say
  double bytes_per_second = 0;
};

enum class DownloadOutcome { Finished, Failed, Cancelled };

struct DownloadRequest {
  std::string url;  // as it goes on the wire (web/request_link.h)
  std::filesystem::path target;
  // The person agreed to replace a file of the target's name. Without it an
  // existing file is never replaced: the download takes the next free name.
  bool replace_existing = false;
};

struct DownloadLimits {
  long connect_seconds = 15;
  long stall_seconds = 30;  // this long without a byte ends the download
};

struct DownloadResult {
  DownloadOutcome outcome = DownloadOutcome::Failed;
  std::string message;          // one sentence for the person; empty on success
  std::filesystem::path saved;  // where the file now is, when finished
};

class FileDownload {
 public:
  using ProgressFn = std::function<void(const DownloadProgress&)>;
  using DoneFn = std::function<void(const DownloadResult&)>;

  // Both callbacks run on the download's own thread; `on_done` runs once,
  // after the last progress report.
  FileDownload(DownloadRequest request, ProgressFn on_progress, DoneFn on_done,
               DownloadLimits limits = {});
  ~FileDownload();  // cancels a running download and waits for its thread
  FileDownload(const FileDownload&) = delete;
  FileDownload& operator=(const FileDownload&) = delete;

  void cancel() { cancelled_ = true; }

 private:
  void run();
  DownloadResult download();

  DownloadRequest request_;
  ProgressFn on_progress_;
  DoneFn on_done_;
  DownloadLimits limits_;
  std::atomic<bool> cancelled_{false};
  std::thread thread_;
};

// Messages a download ends with.
inline constexpr const char* kCancelledMessage = "The download was cancelled.";
inline constexpr const char* kNotWebLinkMessage =
    "This link cannot be downloaded: only http and https links can.";
inline constexpr const char* kDiskFullMessage = "The disk is full, so the file could not be saved.";
inline constexpr const char* kCutMessage =
    "The server closed the connection before the whole file arrived.";
inline constexpr const char* kLongerMessage =
    "The server sent more data than the size it announced.";
inline constexpr const char* kStalledMessage = "The server stopped sending data.";
inline constexpr const char* kUnreachableMessage = "The server could not be reached.";

// Asks the server for the download's headers (HEAD, following redirects) and
// returns its Content-Disposition value; empty on any failure. Blocks for at
// most `timeout_seconds`.
std::string probe_content_disposition(const std::string& url, int timeout_seconds);

}  // namespace sonvela::actions
