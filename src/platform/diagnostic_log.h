#pragma once
// The diagnostic log: quiet unless SONVELA_LOG=1 is in the environment, then
// one line per notable event on standard error, so a refused search or a
// skipped row leaves a trace when someone asks for one. Callers write what
// happened, never a cookie, a password or a request body.

#include <cstdarg>
#include <string_view>

namespace sonvela::platform {

// True when SONVELA_LOG=1 was set when the program started (read once).
bool diagnostic_log_enabled();

// Writes "<program>: <line>\n" to standard error in one write when the log is
// enabled; does nothing otherwise. Safe from any thread. Each program that
// links this names itself here (the client's lines below say "sonvela").
void write_log_line(std::string_view program, std::string_view line);
void write_log_linef(std::string_view program, const char* format, va_list args);

// The client's lines.
void log_event(std::string_view line);

// printf-style convenience for the same; the text is formatted only when the
// log is enabled, so a quiet program pays one branch per event.
void log_eventf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sonvela::platform
