#include "catalog/catalog_log.h"

#include <cstdarg>

#include "platform/diagnostic_log.h"

namespace sonvela::catalog {

namespace {
constexpr std::string_view kProgramName = "sonvela-catalog";
}  // namespace

bool diagnostic_log_enabled() { return platform::diagnostic_log_enabled(); }

void log_event(std::string_view line) { platform::write_log_line(kProgramName, line); }

void log_eventf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  platform::write_log_linef(kProgramName, format, args);
  va_end(args);
}

}  // namespace sonvela::catalog
