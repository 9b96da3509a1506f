#pragma once
// The parts the program itself starts with: the engine side of start-up and
// shutdown and the routines of the other subsystems behind the window.

#include <QDBusConnection>

#include <functional>

#include "app/client.h"
#include "player/player_state.h"

namespace sonvela::app {

// The player's state for this run: the one engine wrapper (created at
// start-up, destroyed by the exit routine) and the track now loaded.
player::PlayerState& player_state();

// The search service's host[:port], compiled in (SONVELA_SEARCH_HOST).
inline constexpr const char* kSearchHost = SONVELA_SEARCH_HOST;

// The desktop's media controls go on the session bus.
ClientParts client_parts();
// The same with the media controls on the bus `media_controls_bus` gives.
ClientParts client_parts(std::function<QDBusConnection()> media_controls_bus);

}  // namespace sonvela::app
