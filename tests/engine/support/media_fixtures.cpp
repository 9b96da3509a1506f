/*
 * Makes audio fixtures by running ffmpeg without a shell, writing into one temporary directory per
 * process, and supplies small file helpers. root() creates that directory with mkdtemp on first
 * use, and its static destructor removes the directory and everything in it when the process
 * exits. sine_fixture keeps every format, duration and bitrate combination it has made in a map
 * guarded by a mutex, so ffmpeg runs at most once for each combination and the references it
 * returns stay valid. scratch_directory hands out numbered subdirectories of the same root.
 */
#include "media_fixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

// The process environment, passed to posix_spawnp so that ffmpeg finds the same PATH and settings.
extern char** environ;

namespace sonvela::testing {
namespace {

struct TempRoot {
  std::string path;
  TempRoot() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "sonvela-media-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place. On failure path stays empty, and every fixture's path
    // then stays empty too.
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~TempRoot() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

// A function-local static: made on the first call and destroyed at exit, which removes the whole
// tree.
TempRoot& root() {
  static TempRoot r;
  return r;
}

std::vector<std::string> codec_arguments(const std::string& format, const std::string& bitrate) {
  if (format == "mp3") return {"-c:a", "libmp3lame", "-b:a", bitrate};
  if (format == "ogg") return {"-c:a", "libvorbis", "-b:a", bitrate};
  if (format == "flac") return {"-c:a", "flac"};
  if (format == "wav") return {"-c:a", "pcm_s16le"};
  // Opus is resampled to 48 kHz, matching the sample_rate that sine_fixture records for it.
  if (format == "opus") return {"-c:a", "libopus", "-b:a", "64k", "-ar", "48000"};
  if (format == "m4a") return {"-c:a", "aac", "-b:a", bitrate};
  // An unknown format yields no arguments, which makes sine_fixture skip ffmpeg and keep an empty
  // path.
  return {};
}

}  // namespace

std::vector<std::string> fixture_formats() { return {"mp3", "ogg", "flac", "wav", "opus", "m4a"}; }

int run_quietly(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // posix_spawnp takes char* arguments. The strings in argv stay alive until the call returns.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin, stdout and stderr all point at /dev/null, so the child's output never mixes with the
  // test log.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // The spawnp form searches PATH for args[0].
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0) return -1;
  // A child killed by a signal has no exit status, so it reports -1, the same as a failure to
  // start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const MediaFixture& sine_fixture(const std::string& format, double seconds,
                                 const std::string& bitrate) {
  static std::mutex mutex;
  static std::map<std::string, MediaFixture> made;
  std::ostringstream key;
  // The key looks like "mp3-1.5-128k" and also becomes part of the file name.
  key << format << "-" << seconds << "-" << bitrate;
  std::lock_guard lock(mutex);
  auto it = made.find(key.str());
  // Failed fixtures are cached as well, with an empty path, so a failure is not retried within the
  // process.
  if (it != made.end()) return it->second;

  MediaFixture f;
  f.format = format;
  f.seconds = seconds;
  f.sample_rate = format == "opus" ? 48000 : 44100;
  const std::string path = root().path + "/sine-" + key.str() + "." + format;
  std::ostringstream source;
  // The source is always made at 44.1 kHz. Opus alone is changed by its codec arguments.
  source << "sine=frequency=440:sample_rate=44100:duration=" << seconds;
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel",
                                   "error",  "-y",           "-f",       "lavfi",
                                   "-i",     source.str(),   "-ac",      "2"};
  for (auto& a : codec_arguments(format, bitrate)) argv.push_back(a);
  argv.push_back(path);
  if (!root().path.empty() && !codec_arguments(format, bitrate).empty() && run_quietly(argv) == 0)
    f.path = path;
  return made.emplace(key.str(), f).first->second;
}

std::string scratch_directory() {
  static std::mutex mutex;
  static int counter = 0;
  std::lock_guard lock(mutex);
  // Directories come out as scratch-1, scratch-2 and so on, under the same lock, so concurrent
  // callers never share one.
  const std::string dir = root().path + "/scratch-" + std::to_string(++counter);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened reads as an empty string.
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace sonvela::testing
