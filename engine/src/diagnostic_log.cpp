#include "diagnostic_log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sonvela::engine {
namespace {

constexpr const char* kLogVariable = "SONVELA_LOG";
constexpr const char* kLinePrefix = "sonvela engine: ";
// Longer lines are cut: a log line names an event, it does not carry data.
constexpr std::size_t kMaxLineBytes = 1024;

bool read_log_setting() {
  const char* value = std::getenv(kLogVariable);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

bool diagnostic_log_enabled() {
  static const bool enabled = read_log_setting();
  return enabled;
}

void log_event(std::string_view line) {
  if (!diagnostic_log_enabled()) return;
  std::string out(kLinePrefix);
  out.append(line.substr(0, kMaxLineBytes));
  out.push_back('\n');
  // One write per line keeps lines from two threads whole.
  ssize_t ignored = ::write(STDERR_FILENO, out.data(), out.size());
  (void)ignored;
}

void log_eventf(const char* format, ...) {
  if (!diagnostic_log_enabled()) return;
  char buffer[kMaxLineBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  log_event(buffer);
}

}  // namespace sonvela::engine
