#include "media_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "diagnostic_log.h"
#include "ffmpeg_functions.h"

extern "C" {
#include <libavutil/error.h>
}

namespace sonvela::engine {
namespace {

constexpr int kBufferSize = 64 * 1024;
constexpr int kReconnectAttempts = 3;
// Each retry waits a little longer than the one before, looking at the
// interrupt between short sleeps.
constexpr std::chrono::milliseconds kRetryBackoff{150};
constexpr std::chrono::milliseconds kRetryPoll{10};
// Reading forward to a start offset on a server without byte ranges.
constexpr int kSkipChunkBytes = 16 * 1024;

// Why a connection failed, for the diagnostic log.
void log_refused_connection(int error, bool timed_out) {
  switch (error) {
    case AVERROR_HTTP_BAD_REQUEST: return log_event("url stream refused: HTTP status 400");
    case AVERROR_HTTP_UNAUTHORIZED: return log_event("url stream refused: HTTP status 401");
    case AVERROR_HTTP_FORBIDDEN: return log_event("url stream refused: HTTP status 403");
    case AVERROR_HTTP_NOT_FOUND: return log_event("url stream refused: HTTP status 404");
    case AVERROR_HTTP_OTHER_4XX: return log_event("url stream refused: HTTP status 4xx");
    case AVERROR_HTTP_SERVER_ERROR: return log_event("url stream refused: HTTP status 5xx");
    default:
      if (timed_out) return log_event("url stream refused: timed out");
      log_eventf("url stream refused: connection failed (error %d)", error);
  }
}

}  // namespace

MediaInput::~MediaInput() {
  if (avio_) {
    ffmpeg().av_freep(&avio_->buffer);
    ffmpeg().avio_context_free(&avio_);
  }
}

bool MediaInput::make_context(std::int64_t size, bool seekable) {
  size_ = size;
  seekable_ = seekable;
  auto* buffer = static_cast<unsigned char*>(ffmpeg().av_malloc(kBufferSize));
  if (!buffer) return false;
  avio_ = ffmpeg().avio_alloc_context(buffer, kBufferSize, 0, this, &MediaInput::read_packet,
                                      nullptr, &MediaInput::seek);
  if (!avio_) {
    ffmpeg().av_free(buffer);
    return false;
  }
  avio_->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
  return true;
}

const char* MediaInput::id3v1_tag() const {
  return tag_ready_.load(std::memory_order_acquire) ? tag_.data() : nullptr;
}

void MediaInput::observe(std::int64_t at, const std::uint8_t* data, int n) {
  if (size_ < kTagSize || tag_seen_.all()) return;
  const std::int64_t tag_start = size_ - kTagSize;
  const std::int64_t from = std::max(at, tag_start);
  const std::int64_t to = std::min(at + n, size_);
  for (std::int64_t p = from; p < to; ++p) {
    tag_[static_cast<std::size_t>(p - tag_start)] = static_cast<char>(data[p - at]);
    tag_seen_.set(static_cast<std::size_t>(p - tag_start));
  }
  if (tag_seen_.all() && std::memcmp(tag_.data(), "TAG", 3) == 0) {
    tag_[kTagSize] = '\0';
    tag_ready_.store(true, std::memory_order_release);
  }
}

int MediaInput::read_packet(void* opaque, std::uint8_t* buffer, int size) {
  auto* self = static_cast<MediaInput*>(opaque);
  const int n = self->read(buffer, size);
  if (n > 0) {
    self->observe(self->position_, buffer, n);
    self->position_ += n;
    return n;
  }
  return n == 0 ? AVERROR_EOF : n;
}

std::int64_t MediaInput::seek(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<MediaInput*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return self->size_ >= 0 ? self->size_ : AVERROR(ENOSYS);
  std::int64_t target = offset;
  if (whence == SEEK_CUR) {
    target += self->position_;
  } else if (whence == SEEK_END) {
    if (self->size_ < 0) return AVERROR(ENOSYS);
    target += self->size_;
  } else if (whence != SEEK_SET) {
    return AVERROR(EINVAL);
  }
  if (target < 0) return AVERROR(EINVAL);
  const std::int64_t result = self->seek_to(target);
  if (result >= 0) self->position_ = result;
  return result;
}

namespace {

// ---- a range of a local file, read with pread so the descriptor's own
// offset never matters.
class FileInput final : public MediaInput {
 public:
  FileInput(int fd, std::int64_t base) : fd_(fd), base_(base) {}
  ~FileInput() override { ::close(fd_); }

  bool start(std::int64_t size) {
    if (!make_context(size, true)) return false;
    if (size >= kTagSize) {
      std::uint8_t tail[kTagSize];
      if (::pread(fd_, tail, sizeof tail, base_ + size - kTagSize) ==
          static_cast<ssize_t>(sizeof tail)) {
        observe(size - kTagSize, tail, sizeof tail);
      }
    }
    return true;
  }

 protected:
  int read(std::uint8_t* buffer, int size) override {
    const std::int64_t left = this->size() - position_;
    if (left <= 0) return AVERROR_EOF;
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(size, left));
    for (;;) {
      const ssize_t got = ::pread(fd_, buffer, want, base_ + position_);
      if (got >= 0) return got == 0 ? AVERROR_EOF : static_cast<int>(got);
      if (errno != EINTR) return AVERROR(errno);
    }
  }
  std::int64_t seek_to(std::int64_t position) override { return std::min(position, size()); }

 private:
  int fd_;
  std::int64_t base_;
};

// ---- the caller's memory, read in place.
class MemoryInput final : public MediaInput {
 public:
  explicit MemoryInput(const std::uint8_t* data) : data_(data) {}

  bool start(std::int64_t size) {
    if (!make_context(size, true)) return false;
    if (size >= kTagSize) observe(size - kTagSize, data_ + size - kTagSize, kTagSize);
    return true;
  }

 protected:
  int read(std::uint8_t* buffer, int size) override {
    const std::int64_t left = this->size() - position_;
    if (left <= 0) return AVERROR_EOF;
    const auto n = static_cast<int>(std::min<std::int64_t>(size, left));
    std::memcpy(buffer, data_ + position_, static_cast<std::size_t>(n));
    return n;
  }
  std::int64_t seek_to(std::int64_t position) override { return std::min(position, size()); }

 private:
  const std::uint8_t* data_;
};

// ---- an http/https resource through FFmpeg's own protocol handlers.
class UrlInput final : public MediaInput {
 public:
  UrlInput(std::string url, std::int64_t base, DOWNLOADPROC* proc, void* user, Interrupt& interrupt,
           std::chrono::milliseconds timeout)
      : url_(std::move(url)),
        base_(base),
        proc_(proc),
        user_(user),
        interrupt_(interrupt),
        timeout_(timeout) {}
  ~UrlInput() override { ffmpeg().avio_closep(&inner_); }

  bool start() {
    if (const int r = connect(0, true); r < 0) {
      log_refused_connection(r, given_up());
      return false;
    }
    const std::int64_t whole = ffmpeg().avio_size(inner_);
    const bool ranges = (inner_->seekable & AVIO_SEEKABLE_NORMAL) != 0;
    return make_context(whole >= 0 ? std::max<std::int64_t>(whole - base_, 0) : -1, ranges);
  }

 protected:
  int read(std::uint8_t* buffer, int size) override {
    for (int attempt = 0;; ++attempt) {
      int got = AVERROR(EIO);
      if (inner_) {
        interrupt_.arm(timeout_);
        got = ffmpeg().avio_read_partial(inner_, buffer, size);
        interrupt_.disarm();
      }
      if (got > 0) {
        if (proc_) proc_(buffer, static_cast<std::uint32_t>(got), user_);
        return got;
      }
      if (given_up()) return AVERROR_EXIT;
      const bool cut_short = this->size() >= 0 && position_ < this->size();
      if (!cut_short) {
        if (got == 0 || got == AVERROR_EOF) {
          end_download();
          return AVERROR_EOF;
        }
        return got;
      }
      // The connection broke before the end: ask again from where it broke
      // off, which only a server with byte ranges can answer correctly.
      if (!seekable() || attempt >= kReconnectAttempts) {
        end_download();
        return got < 0 && got != AVERROR_EOF ? got : AVERROR(EIO);
      }
      ffmpeg().avio_closep(&inner_);
      if (!pause_before_retry(attempt)) return AVERROR_EXIT;
      if (connect(position_, false) < 0 && given_up()) return AVERROR_EXIT;
    }
  }

  std::int64_t seek_to(std::int64_t position) override {
    if (position == position_ && inner_) return position;
    if (!seekable()) return AVERROR(ENOSYS);
    if (inner_) {
      interrupt_.arm(timeout_);
      const std::int64_t r = ffmpeg().avio_seek(inner_, base_ + position, SEEK_SET);
      interrupt_.disarm();
      if (r >= 0) return position;
      if (given_up()) return r;
      ffmpeg().avio_closep(&inner_);
    }
    const int r = connect(position, false);
    return r < 0 ? r : position;
  }

 private:
  // Asked after disarm(): what is left is an abort, a seek waiting on the
  // reading thread or the end of the opening phase, never a slow server.
  bool given_up() const { return interrupt_.triggered(); }

  // Opens a connection reading from logical position `at`. The first
  // connection may skip forward by reading when the server has no ranges.
  int connect(std::int64_t at, bool first) {
    AVDictionary* options = nullptr;
    ffmpeg().av_dict_set(&options, "protocol_whitelist", "http,https,tcp,tls", 0);
    ffmpeg().av_dict_set_int(&options, "rw_timeout", std::chrono::microseconds(timeout_).count(),
                             0);
    ffmpeg().av_dict_set_int(&options, "timeout", std::chrono::microseconds(timeout_).count(), 0);
    ffmpeg().av_dict_set(&options, "icy", "0", 0);
    ffmpeg().av_dict_set(&options, "reconnect", "0", 0);
    AVIOInterruptCB callback = interrupt_.callback();
    interrupt_.arm(timeout_);
    int r = ffmpeg().avio_open2(&inner_, url_.c_str(), AVIO_FLAG_READ, &callback, &options);
    interrupt_.disarm();
    ffmpeg().av_dict_free(&options);
    if (r < 0) {
      inner_ = nullptr;
      return r;
    }
    const std::int64_t target = base_ + at;
    if (target > 0) {
      interrupt_.arm(timeout_);
      std::int64_t s = ffmpeg().avio_seek(inner_, target, SEEK_SET);
      interrupt_.disarm();
      if (s < 0 && first) s = skip_forward(target);
      if (s < 0) {
        ffmpeg().avio_closep(&inner_);
        return static_cast<int>(s);
      }
    }
    return 0;
  }

  std::int64_t skip_forward(std::int64_t target) {
    std::uint8_t scratch[kSkipChunkBytes];
    std::int64_t done = ffmpeg().avio_seek(inner_, 0, SEEK_CUR);  // avio_tell
    while (done < target) {
      interrupt_.arm(timeout_);
      const int n = ffmpeg().avio_read_partial(
          inner_, scratch, static_cast<int>(std::min<std::int64_t>(sizeof scratch, target - done)));
      interrupt_.disarm();
      if (n <= 0) return n < 0 ? n : AVERROR_EOF;
      done += n;
    }
    return done;
  }

  bool pause_before_retry(int attempt) {
    const auto until = Interrupt::Clock::now() + kRetryBackoff * attempt;
    while (Interrupt::Clock::now() < until) {
      if (interrupt_.triggered()) return false;
      std::this_thread::sleep_for(kRetryPoll);
    }
    return !interrupt_.triggered();
  }

  void end_download() {
    if (proc_ && !download_ended_) proc_(nullptr, 0, user_);
    download_ended_ = true;
  }

  std::string url_;
  std::int64_t base_;
  DOWNLOADPROC* proc_;
  void* user_;
  Interrupt& interrupt_;
  const std::chrono::milliseconds timeout_;
  AVIOContext* inner_ = nullptr;
  bool download_ended_ = false;
};

}  // namespace

// Every stream starts with its input, so the inputs load FFmpeg (once) for
// the demuxer and the decoder that follow.

std::unique_ptr<MediaInput> open_file_input(const char* path, std::int64_t offset,
                                            std::int64_t length) {
  if (!path || offset < 0 || length < 0 || !load_ffmpeg()) return nullptr;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || offset >= st.st_size) {
    ::close(fd);
    return nullptr;
  }
  std::int64_t size = st.st_size - offset;
  if (length > 0) size = std::min(size, length);
  auto input = std::make_unique<FileInput>(fd, offset);
  if (!input->start(size)) return nullptr;
  return input;
}

std::unique_ptr<MediaInput> open_memory_input(const void* data, std::int64_t offset,
                                              std::int64_t length) {
  if (!data || offset < 0 || length <= 0 || offset >= length || !load_ffmpeg()) return nullptr;
  auto input = std::make_unique<MemoryInput>(static_cast<const std::uint8_t*>(data) + offset);
  if (!input->start(length - offset)) return nullptr;
  return input;
}

std::unique_ptr<MediaInput> open_url_input(const char* url, std::int64_t offset, DOWNLOADPROC* proc,
                                           void* user, Interrupt& interrupt,
                                           std::chrono::milliseconds timeout) {
  if (!url || offset < 0 || !load_ffmpeg()) return nullptr;
  const std::string_view u(url);
  if (strncasecmp(url, "http://", 7) != 0 && strncasecmp(url, "https://", 8) != 0) return nullptr;
  auto input = std::make_unique<UrlInput>(std::string(u), offset, proc, user, interrupt, timeout);
  if (!input->start()) return nullptr;
  return input;
}

}  // namespace sonvela::engine
