#pragma once
// The parts the program itself starts with: the engine side of start-up and
// shutdown and the routines of the other subsystems behind the window.

#include <QDBusConnection>

#include <functional>
#include <optional>

#include "app/client.h"
#include "player/player_engine.h"

namespace sonvela::app {

// The one engine wrapper: created at start-up, destroyed by the exit routine.
extern std::optional<player::PlayerEngine> player;

// The search service's host[:port], compiled in (SONVELA_SEARCH_HOST).
inline constexpr const char* kSearchHost = SONVELA_SEARCH_HOST;

// The desktop's media controls go on the session bus.
ClientParts client_parts();
// The same with the media controls on the bus `media_controls_bus` gives.
ClientParts client_parts(std::function<QDBusConnection()> media_controls_bus);

}  // namespace sonvela::app
