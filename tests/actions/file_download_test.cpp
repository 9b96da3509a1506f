#include "actions/file_download.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>

#include "scripted_http_server.h"

using namespace sonvela::actions;
using sonvela::testing::ScriptedHttpServer;
using sonvela::testing::ScriptedReply;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBodySize = 300'000;
// Short, so the stalled server is given up on quickly; long enough that a
// busy machine does not make a slow answer look like a stall.
constexpr long kStallSeconds = 2;

std::string body_of(char seed) {
  std::string body(kBodySize, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + seed);
  return body;
}

ScriptedReply scripted(const std::string& target) {
  ScriptedReply r;
  r.body = body_of(0);
  if (target == "/song.mp3" || target == "/a/song.mp3") return r;
  if (target == "/b/song.mp3") {
    r.body = body_of(1);
  } else if (target == "/missing.mp3") {
    r.status = 404;
    r.body = "no such song";
  } else if (target == "/cut.mp3") {
    r.send = kBodySize / 3;
  } else if (target == "/longer.mp3") {
    r.announced = kBodySize + 1000;
  } else if (target == "/shorter.mp3") {
    r.announced = kBodySize - 1000;
  } else if (target == "/stall.mp3") {
    r.send = kBodySize / 3;
    r.stall = true;
  }
  return r;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

// Runs one download to its end and returns its result.
class Waiter {
 public:
  DownloadResult run(const std::string& url, const fs::path& target, bool replace = false) {
    auto d = start(url, target, replace);
    return wait();
  }
  std::unique_ptr<FileDownload> start(const std::string& url, const fs::path& target,
                                      bool replace = false) {
    return std::make_unique<FileDownload>(
        DownloadRequest{url, target, replace},
        [this](const DownloadProgress& p) {
          std::lock_guard lock(m_);
          last_ = p;
          cv_.notify_all();
        },
        [this](const DownloadResult& r) {
          std::lock_guard lock(m_);
          result_ = r;
          done_ = true;
          cv_.notify_all();
        },
        DownloadLimits{5, kStallSeconds});
  }
  DownloadResult wait() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return done_; });
    return result_;
  }
  void wait_for_bytes(std::int64_t n) {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return last_.received >= n || done_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  DownloadProgress last_;
  DownloadResult result_;
};

class FileDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("sonvela-dl-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    for (const fs::path& m : mounts) ::umount2(m.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::permissions(dir / "readonly", fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }
  // A folder on a tmpfs of its own (root only); empty when none can be mounted.
  fs::path mounted_folder(const std::string& name, const std::string& options,
                          unsigned long flags = 0) {
    const fs::path folder = dir / name;
    fs::create_directory(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", flags, options.c_str()) != 0) return {};
    mounts.push_back(folder);
    return folder;
  }
  fs::path dir;
  std::vector<fs::path> mounts;
  ScriptedHttpServer server{scripted};
};

}  // namespace

TEST_F(FileDownloadTest, ArrivesWholeWithTheUsualModeAndNothingBeside) {
  const mode_t old_mask = ::umask(022);
  Waiter w;
  const DownloadResult r = w.run(server.url("/song.mp3"), dir / "song.mp3");
  ::umask(old_mask);
  ASSERT_EQ(r.outcome, DownloadOutcome::Finished) << r.message;
  EXPECT_EQ(r.saved, dir / "song.mp3");
  EXPECT_EQ(read_file(dir / "song.mp3"), body_of(0));
  EXPECT_EQ(names_in(dir), std::set<std::string>{"song.mp3"});
  struct stat st {};
  ASSERT_EQ(::stat((dir / "song.mp3").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(FileDownloadTest, FailuresSayWhichAndLeaveNothing) {
  fs::create_directory(dir / "folder.mp3");
  const fs::path full = mounted_folder("full", "size=64k");
  fs::path readonly = mounted_folder("readonly", "size=64k", MS_RDONLY);
  const bool read_only_mounted = !readonly.empty();
  if (!read_only_mounted) {
    readonly = dir / "readonly";  // not root: the mode bits are enough
    fs::permissions(readonly, fs::perms::owner_read | fs::perms::owner_exec);
  }
  // Root that may not mount passes every mode bit: nothing here is read-only.
  const bool can_be_read_only = read_only_mounted || ::geteuid() != 0;
  const struct {
    std::string url;
    fs::path target;
    std::string message;
  } cases[] = {
      {server.url("/missing.mp3"), dir / "a.mp3",
       "The server has no file at this link (HTTP status 404)."},
      {server.url("/cut.mp3"), dir / "a.mp3", kCutMessage},
      {server.url("/longer.mp3"), dir / "a.mp3", kCutMessage},
      {server.url("/shorter.mp3"), dir / "a.mp3", kLongerMessage},
      {server.url("/stall.mp3"), dir / "a.mp3", kStalledMessage},
      {"ftp://127.0.0.1/a.mp3", dir / "a.mp3", kNotWebLinkMessage},
      {"file:///etc/hostname", dir / "a.mp3", kNotWebLinkMessage},
      {server.url("/song.mp3"), dir / "folder.mp3",
       "There is a folder named folder.mp3; choose another name."},
      {server.url("/song.mp3"), readonly / "a.mp3",
       "The folder " + readonly.string() + " is not writable."},
      {server.url("/song.mp3"), dir / "gone" / "a.mp3",
       "The folder " + (dir / "gone").string() + " does not exist."},
      {server.url("/song.mp3"), full / "a.mp3", kDiskFullMessage},
  };
  const std::set<std::string> top = names_in(dir);
  for (const auto& c : cases) {
    if (c.target.parent_path().empty()) {
      std::cout << "[ SKIPPED  ] the full disk needs a tmpfs, which only root can mount\n";
      continue;
    }
    if (c.target.parent_path() == readonly && !can_be_read_only) {
      std::cout << "[ SKIPPED  ] root without mounting has no read-only folder\n";
      continue;
    }
    Waiter w;
    const DownloadResult r = w.run(c.url, c.target);
    EXPECT_EQ(r.outcome, DownloadOutcome::Failed) << c.url;
    EXPECT_EQ(r.message, c.message) << c.url;
    // Nothing under either name, in the folder or beside it.
    EXPECT_EQ(names_in(dir), top) << c.url;
    if (c.target.parent_path() != dir && fs::exists(c.target.parent_path())) {
      EXPECT_TRUE(fs::is_empty(c.target.parent_path())) << c.url;
    }
  }
}

TEST_F(FileDownloadTest, CancelledLeavesNothing) {
  Waiter w;
  auto d = w.start(server.url("/stall.mp3"), dir / "a.mp3");
  w.wait_for_bytes(kBodySize / 3);
  EXPECT_EQ(names_in(dir).size(), 1u);  // the hidden temporary file
  d->cancel();
  const DownloadResult r = w.wait();
  EXPECT_EQ(r.outcome, DownloadOutcome::Cancelled);
  EXPECT_EQ(r.message, kCancelledMessage);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(FileDownloadTest, AnExistingFileIsReplacedOnlyWhenAgreedAndThenWhole) {
  write_file(dir / "song.mp3", "old bytes");
  Waiter keep;
  const DownloadResult kept = keep.run(server.url("/song.mp3"), dir / "song.mp3", false);
  ASSERT_EQ(kept.outcome, DownloadOutcome::Finished) << kept.message;
  EXPECT_EQ(kept.saved, dir / "song (1).mp3");
  EXPECT_EQ(read_file(dir / "song.mp3"), "old bytes");
  EXPECT_EQ(read_file(dir / "song (1).mp3"), body_of(0));

  // Agreed: the old file stays whole while the new one arrives.
  Waiter replace;
  auto d = replace.start(server.url("/stall.mp3"), dir / "song.mp3", true);
  replace.wait_for_bytes(kBodySize / 3);
  EXPECT_EQ(read_file(dir / "song.mp3"), "old bytes");
  d->cancel();
  replace.wait();
  EXPECT_EQ(read_file(dir / "song.mp3"), "old bytes");
  Waiter replaced;
  const DownloadResult r = replaced.run(server.url("/b/song.mp3"), dir / "song.mp3", true);
  ASSERT_EQ(r.outcome, DownloadOutcome::Finished) << r.message;
  EXPECT_EQ(r.saved, dir / "song.mp3");
  EXPECT_EQ(read_file(dir / "song.mp3"), body_of(1));
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"song.mp3", "song (1).mp3"}));
}

TEST_F(FileDownloadTest, SameTitleAtOnceNeverSharesAFile) {
  Waiter a;
  Waiter b;
  auto first = a.start(server.url("/a/song.mp3"), dir / "song.mp3");
  auto second = b.start(server.url("/b/song.mp3"), dir / "song.mp3");
  const DownloadResult ra = a.wait();
  const DownloadResult rb = b.wait();
  ASSERT_EQ(ra.outcome, DownloadOutcome::Finished) << ra.message;
  ASSERT_EQ(rb.outcome, DownloadOutcome::Finished) << rb.message;
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"song.mp3", "song (1).mp3"}));
  EXPECT_EQ(read_file(ra.saved), body_of(0));
  EXPECT_EQ(read_file(rb.saved), body_of(1));
}

TEST_F(FileDownloadTest, ALongestNameStillGetsItsTemporaryFile) {
  const std::string name = std::string(250, 'n') + ".mp3";  // 254 bytes
  Waiter w;
  const DownloadResult r = w.run(server.url("/song.mp3"), dir / name);
  ASSERT_EQ(r.outcome, DownloadOutcome::Finished) << r.message;
  EXPECT_EQ(names_in(dir), std::set<std::string>{name});
}
