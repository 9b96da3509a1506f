#pragma once
// Running a comparison program (ffmpeg, mpv) from a benchmark: its wall time
// and the CPU time it used, taken from the kernel when it is reaped.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace sonvela::bench {

struct ChildResult {
  bool ok = false;
  double wall_seconds = 0;
  double cpu_seconds = 0;
};

class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv)
      : start_(std::chrono::steady_clock::now()) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }

  ChildResult wait() {
    ChildResult r;
    if (pid_ <= 0) return r;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid_, &status, 0, &usage) != pid_) return r;
    pid_ = -1;
    r.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    r.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
  }

  ~ChildProcess() { wait(); }

 private:
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point start_;
};

// CPU time of this process so far, all threads.
inline double process_cpu_seconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace sonvela::bench
