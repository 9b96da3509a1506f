#pragma once
// The catalog's diagnostic log: quiet unless SONVELA_LOG=1 is in the
// environment, then one line per notable event on standard error
// ("sonvela-catalog: ..."), written in one piece so threads do not interleave.

#include <string_view>

namespace sonvela::catalog {

bool catalog_log_enabled();
void log_event(std::string_view line);
void log_eventf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sonvela::catalog
