#pragma once
// The engine's diagnostic log: quiet unless SONVELA_LOG=1 is in the
// environment, then one line per notable event on standard error (a stream
// opened, or refused and why), so a dead stream leaves a trace when someone
// asks for one. Lines never carry a URL: its query may hold credentials.

#include <string_view>

namespace sonvela::engine {

// True when SONVELA_LOG=1 was set when the engine first logged (read once).
bool diagnostic_log_enabled();

// Writes "sonvela engine: <line>\n" to standard error in one write when the
// log is enabled; does nothing otherwise. Safe from any thread.
void log_event(std::string_view line);

// printf-style convenience for the same; the text is formatted only when the
// log is enabled.
void log_eventf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sonvela::engine
