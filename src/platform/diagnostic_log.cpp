#include "platform/diagnostic_log.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sonvela::platform {

namespace {

constexpr const char* kLogVariable = "SONVELA_LOG";
constexpr std::string_view kClientName = "sonvela";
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

void write_log_line(std::string_view program, std::string_view line) {
  if (!diagnostic_log_enabled()) return;
  std::string out(program);
  out.append(": ");
  out.append(line.substr(0, kMaxLineBytes));
  out.push_back('\n');
  // One write per line keeps lines from two threads whole.
  ssize_t ignored = ::write(STDERR_FILENO, out.data(), out.size());
  (void)ignored;
}

void write_log_linef(std::string_view program, const char* format, va_list args) {
  if (!diagnostic_log_enabled()) return;
  char buffer[kMaxLineBytes];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  write_log_line(program, buffer);
}

void log_event(std::string_view line) { write_log_line(kClientName, line); }

void log_eventf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_log_linef(kClientName, format, args);
  va_end(args);
}

}  // namespace sonvela::platform
