#pragma once
// The life of the process: start-up (run_client), the close question
// (handle_close_request) and the end (end_program, release_at_exit).
//
// The engine side of start-up and shutdown is given as ClientParts so the
// shell runs and is tested the same way whatever fills them; client_parts.h
// gives the parts the program itself uses.

#include <functional>

#include "app/main_window.h"
#include "app/window_handlers.h"
#include "text/text.h"

namespace sonvela::app {

// "Do you really want to quit？" in GBK, like every Text: the last character
// is the full-width question mark (A3 BF).
inline constexpr const char* kQuitQuestion = "Do you really want to quit\xA3\xBF";

struct ClientParts {
  std::function<void()> create_player;           // makes the one `player`
  std::function<void()> install_engine_library;  // writes the engine library when missing
  std::function<void()> init_player;             // player.init with every default
  std::function<void()>
      prepare_player;                 // after the first paint: readies the engine in the background
  std::function<void()> free_player;  // player.free, on quitting
  std::function<void()>
      destroy_player;  // destroys `player`, releases `current_lyrics` (release_at_exit)
  std::function<void()> unload_engine_libraries;  // the libraries bound for the client
  // Fills in the routines of the other subsystems; the close request is the
  // shell's own and is set by run_client.
  std::function<void(MainWindow&, WindowHandlers&)> bind_handlers;
  // What the first sight of the window does not need (the desktop's media
  // controls); run once the window has been painted.
  std::function<void()> after_first_paint;
};

// Start-up in order: the user interface, `player`, the exit routine, the
// engine library, player.init, the window, the message loop. Ends the
// process through end_program and does not come back.
int run_client(int& argc, char** argv, ClientParts parts);

// The window of this run; null before run_client creates it.
MainWindow* main_window();

// The main window's can-be-closed handler: asks kQuitQuestion (style 33).
// OK frees the engine and ends the process with 0; otherwise false.
bool handle_close_request();

// Runs the exit routines, unloads the engine libraries and ends the process
// with `exit_code`, whatever other threads are doing (a search worker
// blocked in a request ends with it). Skips static destruction.
[[noreturn]] void end_program(int exit_code);

// The exit routine: destroys `player` and releases `current_lyrics`.
void release_at_exit();

// A stop box (style 16) owned by the window when there is one; for the
// engine's fatal error, before it ends the program.
void show_fatal_error(const Text& message);

}  // namespace sonvela::app
