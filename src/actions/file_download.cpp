#include "actions/file_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string_view>

#include "actions/download_name.h"
#include "platform/diagnostic_log.h"
#include "web/curl_library.h"
#include "web/request_link.h"

namespace sonvela::actions {

using web::libcurl;

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);  // the dialog needs no more
constexpr long kMaxRedirects = 10;
constexpr mode_t kNewFileMode = 0666;  // what open(O_CREAT) asks for, before the umask
constexpr mode_t kUsualUmask = 022;
constexpr int kMaxNumberedNames = 10000;

struct CurlDeleter {
  void operator()(CURL* c) const { libcurl().easy_cleanup(c); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
struct HeaderListDeleter {
  void operator()(curl_slist* l) const { libcurl().slist_free_all(l); }
};

// The process's umask, read without changing it (umask() would, for every
// thread at once).
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::strtol(line.c_str() + 6, nullptr, 8));
  return kUsualUmask;
}

// The hidden file the body is written to; removed unless it was placed.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& target) {
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    std::string pattern = (dir / temporary_name_pattern(target.filename().string())).string();
    fd_ = ::mkostemps(pattern.data(), kTemporarySuffixBytes, O_CLOEXEC);
    if (fd_ >= 0) path_ = pattern;
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the file with the mode a new file gets; errno on failure. A file
  // that will replace another is flushed to disk first, so a crash after the
  // rename cannot leave the old name holding half a song; a file under a new
  // name puts nothing at stake and is left to the kernel's write-back, as
  // browsers and curl leave their downloads.
  int finish(bool replacing) {
    int error = 0;
    if (::fchmod(fd_, kNewFileMode & ~current_umask()) != 0 || (replacing && ::fsync(fd_) != 0))
      error = errno;
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    return error;
  }
  void placed() { path_.clear(); }

 private:
  int fd_ = -1;
  std::string path_;
};

struct Transfer {
  int fd = -1;
  int write_error = 0;  // errno of a failed write
  std::int64_t received = 0;
  std::int64_t announced = -1;  // Content-Length of the final response
  std::atomic<bool>* cancelled = nullptr;
  const FileDownload::ProgressFn* on_progress = nullptr;
  std::chrono::seconds stall_limit{};
  bool stalled = false;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_report{};
  // When the count of bytes received last changed (or the start).
  std::int64_t received_seen = 0;
  std::chrono::steady_clock::time_point last_byte = started;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  for (std::size_t done = 0; done < n;) {
    const ssize_t w = ::write(t->fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      t->write_error = w < 0 ? errno : ENOSPC;
      return 0;  // makes libcurl stop with CURLE_WRITE_ERROR
    }
    done += static_cast<std::size_t>(w);
  }
  t->received += static_cast<std::int64_t>(n);
  return n;
}

// Content-Length is read here rather than left to libcurl, which is told to
// read to the end of the connection so that a body longer than announced is
// seen. A status line starts a new response (after a redirect).
std::size_t read_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  constexpr std::string_view kLength = "content-length:";
  if (line.rfind("HTTP/", 0) == 0) {
    t->announced = -1;
  } else if (line.size() > kLength.size() &&
             strncasecmp(line.data(), kLength.data(), kLength.size()) == 0) {
    char* end = nullptr;
    const std::string value(line.substr(kLength.size()));
    const long long n = std::strtoll(value.c_str(), &end, 10);
    if (end != value.c_str() && n >= 0) t->announced = n;
  }
  return size * count;
}

void report(Transfer& t, bool force) {
  const auto clock = std::chrono::steady_clock::now();
  if (!force && clock - t.last_report < kProgressInterval) return;
  t.last_report = clock;
  const double seconds = std::chrono::duration<double>(clock - t.started).count();
  DownloadProgress p;
  p.received = t.received;
  p.total = t.announced;
  p.bytes_per_second = seconds > 0 ? static_cast<double>(t.received) / seconds : 0;
  if (*t.on_progress) (*t.on_progress)(p);
}

// libcurl calls this at least once a second, also while nothing arrives.
// A stall is timed here rather than by libcurl's low-speed limit, which
// averages over several seconds and so ends a stalled download late.
int on_transfer_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->cancelled->load()) return 1;  // aborts the transfer
  const auto clock = std::chrono::steady_clock::now();
  if (t->received != t->received_seen) {
    t->received_seen = t->received;
    t->last_byte = clock;
  } else if (clock - t->last_byte >= t->stall_limit) {
    t->stalled = true;
    return 1;
  }
  report(*t, false);
  return 0;
}

std::string write_failure(int error) {
  if (error == ENOSPC || error == EDQUOT) return kDiskFullMessage;
  return std::string("The file could not be written: ") + std::strerror(error) + ".";
}

std::string create_failure(int error, const std::filesystem::path& dir) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return "The folder " + dir.string() + " is not writable.";
    case ENOENT:
    case ENOTDIR: return "The folder " + dir.string() + " does not exist.";
    case ENOSPC:
    case EDQUOT: return kDiskFullMessage;
    default:
      return "The file could not be created in " + dir.string() + ": " + std::strerror(error) + ".";
  }
}

std::string transfer_failure(CURLcode code, long status, const Transfer& t) {
  if (t.write_error != 0) return write_failure(t.write_error);
  if (t.stalled) return kStalledMessage;
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    if (status == 404) return "The server has no file at this link (HTTP status 404).";
    return "The server refused the download (HTTP status " + std::to_string(status) + ").";
  }
  switch (code) {
    case CURLE_OK:
      if (t.announced >= 0 && t.received < t.announced) return kCutMessage;
      if (t.announced >= 0 && t.received > t.announced) return kLongerMessage;
      return {};
    case CURLE_COULDNT_RESOLVE_HOST: return "The server's name could not be found.";
    case CURLE_COULDNT_CONNECT: return kUnreachableMessage;
    case CURLE_OPERATION_TIMEDOUT: return "The server did not answer in time.";
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: return kCutMessage;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return kNotWebLinkMessage;
    default: return std::string("The download failed: ") + libcurl().easy_strerror(code) + ".";
  }
}

// Gives the finished temporary file the target's name. A replacement the
// person agreed to is one rename over the old file; otherwise a name that
// another download or program took meanwhile is left alone and the next
// free one is used. Returns the name used, or empty with errno set.
std::filesystem::path place(const TemporaryFile& temp, const std::filesystem::path& target,
                            bool replace) {
  if (replace)
    return ::rename(temp.path().c_str(), target.c_str()) == 0 ? target : std::filesystem::path();
  const std::string name = target.filename().string();
  for (int n = 0; n < kMaxNumberedNames; ++n) {
    const std::filesystem::path candidate =
        n == 0 ? target : target.parent_path() / numbered_file_name(name, n);
    const char* from = temp.path().c_str();
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0)
      return candidate;
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without RENAME_NOREPLACE: link() refuses existing names too.
      if (::link(from, candidate.c_str()) == 0) {
        ::unlink(from);
        return candidate;
      }
    }
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

}  // namespace

FileDownload::FileDownload(DownloadRequest request, ProgressFn on_progress, DoneFn on_done,
                           DownloadLimits limits)
    : request_(std::move(request)),
      on_progress_(std::move(on_progress)),
      on_done_(std::move(on_done)),
      limits_(limits) {
  thread_ = std::thread([this] { run(); });
}

FileDownload::~FileDownload() {
  cancelled_ = true;
  if (thread_.joinable()) thread_.join();
}

void FileDownload::run() {
  const DownloadResult result = download();
  switch (result.outcome) {
    case DownloadOutcome::Finished:
      platform::log_eventf("download saved: %s", result.saved.filename().c_str());
      break;
    case DownloadOutcome::Cancelled: platform::log_event("download cancelled"); break;
    case DownloadOutcome::Failed:
      platform::log_eventf("download failed: %s", result.message.c_str());
      break;
  }
  if (on_done_) on_done_(result);
}

DownloadResult FileDownload::download() {
  const auto failed = [](std::string message) {
    return DownloadResult{DownloadOutcome::Failed, std::move(message), {}};
  };
  if (!web::is_web_link(request_.url)) return failed(kNotWebLinkMessage);
  const std::filesystem::path& target = request_.target;
  std::error_code ec;
  if (std::filesystem::is_directory(target, ec))
    return failed("There is a folder named " + target.filename().string() +
                  "; choose another name.");

  TemporaryFile temp(target);
  if (temp.fd() < 0)
    return failed(create_failure(errno, target.has_parent_path() ? target.parent_path() : "."));

  Transfer t;
  t.fd = temp.fd();
  t.cancelled = &cancelled_;
  t.on_progress = &on_progress_;
  t.stall_limit = std::chrono::seconds(limits_.stall_seconds);
  CurlPtr curl(web::load_libcurl() ? libcurl().easy_init() : nullptr);
  if (!curl) return failed("The download could not start: the web library is missing.");
  // Asking the server to close after the body lets libcurl read to the end
  // and this code compare what came with what was announced.
  std::unique_ptr<curl_slist, HeaderListDeleter> headers(
      libcurl().slist_append(nullptr, "Connection: close"));
  CURL* c = curl.get();
  libcurl().easy_setopt(c, CURLOPT_URL, request_.url.c_str());
  libcurl().easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  libcurl().easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  libcurl().easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);  // the path the player asks for, unchanged
  libcurl().easy_setopt(c, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  libcurl().easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  libcurl().easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  libcurl().easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  libcurl().easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  libcurl().easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  libcurl().easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits_.connect_seconds);
  libcurl().easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  libcurl().easy_setopt(c, CURLOPT_HEADERFUNCTION, read_header);
  libcurl().easy_setopt(c, CURLOPT_HEADERDATA, &t);
  libcurl().easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
  libcurl().easy_setopt(c, CURLOPT_WRITEDATA, &t);
  libcurl().easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  libcurl().easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_transfer_progress);
  libcurl().easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  const CURLcode code = libcurl().easy_perform(c);
  long status = 0;
  libcurl().easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);

  if (cancelled_) return {DownloadOutcome::Cancelled, kCancelledMessage, {}};
  if (std::string message = transfer_failure(code, status, t); !message.empty())
    return failed(std::move(message));
  report(t, true);
  if (const int error = temp.finish(request_.replace_existing); error != 0)
    return failed(write_failure(error));
  const std::filesystem::path saved = place(temp, target, request_.replace_existing);
  if (saved.empty())
    return failed("The file could not be saved as " + target.string() + ": " +
                  std::strerror(errno) + ".");
  temp.placed();
  return {DownloadOutcome::Finished, {}, saved};
}

std::string probe_content_disposition(const std::string& url, int timeout_seconds) {
  if (!web::is_web_link(url)) return {};
  CurlPtr curl(web::load_libcurl() ? libcurl().easy_init() : nullptr);
  if (!curl) return {};
  std::string disposition;
  auto on_header = +[](char* data, std::size_t size, std::size_t count, void* user) -> std::size_t {
    std::string_view line(data, size * count);
    constexpr std::string_view key = "content-disposition:";
    if (line.rfind("HTTP/", 0) == 0) static_cast<std::string*>(user)->clear();
    if (line.size() > key.size() && strncasecmp(line.data(), key.data(), key.size()) == 0) {
      line.remove_prefix(key.size());
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.remove_suffix(1);
      *static_cast<std::string*>(user) = std::string(line);
    }
    return size * count;
  };
  libcurl().easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  libcurl().easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
  libcurl().easy_setopt(curl.get(), CURLOPT_PATH_AS_IS, 1L);
  libcurl().easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  libcurl().easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  libcurl().easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  libcurl().easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  libcurl().easy_setopt(curl.get(), CURLOPT_TIMEOUT, static_cast<long>(timeout_seconds));
  libcurl().easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, on_header);
  libcurl().easy_setopt(curl.get(), CURLOPT_HEADERDATA, &disposition);
  if (libcurl().easy_perform(curl.get()) != CURLE_OK) return {};
  return disposition;
}

}  // namespace sonvela::actions
