#pragma once
// The catalog's diagnostic log, the client's under the catalog's own name:
// quiet unless SONVELA_LOG=1 is in the environment, then one line per notable
// event on standard error (a refused file, a refused host, a connection cut
// for being too slow). Lines name the event, never a request body.

#include <string_view>

namespace sonvela::catalog {

// True when SONVELA_LOG=1 was set when the program started (read once).
bool diagnostic_log_enabled();

// Writes "sonvela-catalog: <line>\n" to standard error in one write when the
// log is enabled; does nothing otherwise. Safe from any thread.
void log_event(std::string_view line);

// printf-style convenience for the same; the text is formatted only when the
// log is enabled.
void log_eventf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sonvela::catalog
