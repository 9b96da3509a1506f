#include "platform/private_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/diagnostic_log.h"

namespace sonvela::platform {
namespace {

std::string absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return {};
  return value;
}

std::string with_slash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// The fresh directory made in place of a taken one: every later call of the
// run (the engine is written and loaded in two steps) finds the same one.
std::mutex fresh_mutex;
std::string fresh_for_run;

std::string without_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string private_directory_fault(const std::string& path) {
  struct stat st {};
  if (path.empty()) return "has no name";
  if (::lstat(path.c_str(), &st) != 0)
    return std::string("cannot be used (") + std::strerror(errno) + ")";
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "is not a directory";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    char mode[64];
    std::snprintf(mode, sizeof mode, "is open to other users (mode %04o)", st.st_mode & 07777);
    return mode;
  }
  return {};
}

bool is_private_directory(const std::string& path) {
  return !path.empty() && private_directory_fault(path).empty();
}

bool make_private_directory(const std::string& path) {
  if (path.empty()) return false;
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return is_private_directory(path);
}

PrivateDirectory find_private_temp_directory() {
  const std::string runtime = absolute_env("XDG_RUNTIME_DIR");
  if (!runtime.empty() && is_private_directory(runtime)) return {with_slash(runtime), {}};

  std::string base = absolute_env("TMPDIR");
  if (base.empty()) base = "/tmp";
  const std::string own = with_slash(base) + "sonvela-" + std::to_string(::geteuid());
  if (make_private_directory(own)) return {with_slash(own), {}};
  const std::string fault = private_directory_fault(own);

  // Someone else holds the name (or made it open to others): a directory of
  // our own beside it, fresh for this run.
  std::lock_guard lock(fresh_mutex);
  if (fresh_for_run.starts_with(own + "-") && is_private_directory(fresh_for_run))
    return {with_slash(fresh_for_run), {}};
  std::string fresh = own + "-XXXXXX";
  std::string made;
  if (::mkdtemp(fresh.data()) == nullptr) {
    made = std::strerror(errno);
  } else if (is_private_directory(fresh)) {
    log_eventf("private directory %s %s; using %s", own.c_str(), fault.c_str(), fresh.c_str());
    fresh_for_run = fresh;
    return {with_slash(fresh), {}};
  } else {
    made = fresh + " " + private_directory_fault(fresh);
  }
  return {{},
          "The private directory " + own + " " + fault + ", and no other can be made in " +
              without_slash(base) + " (" + made + ")."};
}

std::string private_temp_directory() { return find_private_temp_directory().path; }

}  // namespace sonvela::platform
