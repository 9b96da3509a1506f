#include "app/client_parts.h"

#include <memory>

#include "actions/item_actions.h"
#include "app/exit_routines.h"
#include "app/mpris_service.h"
#include "app/thread_background_work.h"
#include "app/window_item_actions.h"
#include "app/window_now_playing_panel.h"
#include "app/window_search_controls.h"
#include "player/cover_picture.h"
#include "player/engine_warm_up.h"
#include "player/now_playing.h"
#include "player/player_engine.h"
#include "player/player_playback.h"
#include "search/search_commands.h"

#include <cstdlib>

namespace sonvela::app {

player::PlayerState& player_state() {
  static auto* state =
      new player::PlayerState;  // used by the exit routine, after any destruction could run
  return *state;
}

namespace {

// The list menu's actions, over the window of this run.
void bind_item_actions(MainWindow& window, WindowHandlers& handlers) {
  auto host = std::make_shared<WindowItemActions>(window);
  handlers.copy_selected_link = [host] { actions::copy_selected_link(*host); };
  handlers.download_selected_link = [host] { actions::download_selected_link(*host); };
}

// Search, Enter and Load More, posting to the compiled-in service host.
void bind_search(MainWindow& window, WindowHandlers& handlers) {
  auto controls = std::make_shared<WindowSearchControls>(window);
  auto commands = std::make_shared<search::SearchCommands>(
      *controls, search::SearchSettings{kSearchHost, std::nullopt});
  handlers.handle_search_click = [controls, commands] { commands->handle_search_click(); };
  handlers.handle_keyword_key = [controls, commands](int key) {
    commands->handle_keyword_key(key);
  };
  handlers.handle_load_more_click = [controls, commands] { commands->handle_load_more_click(); };
}

// Play, pause, seek, the clock and the lyric line, over the one `player`,
// and the desktop's media controls over the same routines. The background
// work is the first to go, so every open still under way ends while the
// controller can release what it opened.
struct NowPlaying {
  explicit NowPlaying(MainWindow& window)
      : panel(window),
        playback(*player_state().player),
        controller(
            player_state(), panel, playback, work,
            [](const Text& url) { return player::fetch_cover_picture(url); },
            Text("http://") + kSearchHost + "/"),
        media_controls(window,
                       LoadedTrack{[this] { return controller.loaded_stream(); },
                                   [this] { return controller.loaded_row(); }},
                       *player_state().player) {}
  WindowNowPlayingPanel panel;
  player::PlayerPlayback playback;
  player::NowPlayingController controller;
  MprisService media_controls;
  ThreadBackgroundWork work;
};

// Each routine that may change playback tells the media controls after it.
std::shared_ptr<NowPlaying> bind_now_playing(MainWindow& window, WindowHandlers& handlers) {
  auto np = std::make_shared<NowPlaying>(window);
  handlers.handle_list_double_click = [np] {
    np->controller.handle_list_double_click();
    np->media_controls.after_window_event();
  };
  handlers.handle_play_label_click = [np] {
    np->controller.handle_play_label_click();
    np->media_controls.after_window_event();
  };
  handlers.handle_bar_change = [np] {
    np->controller.handle_bar_change();
    np->media_controls.after_window_event(true);
  };
  handlers.now_playing_tick = [np] {
    np->controller.now_playing_tick();
    np->media_controls.after_window_event();
  };
  return np;
}

// A missing engine library or function ends the program with a stop box.
void engine_fatal_error(const std::string& message) {
  show_fatal_error(Text(message));
  end_program(EXIT_FAILURE);
}

}  // namespace

ClientParts client_parts() {
  return client_parts([] { return QDBusConnection::sessionBus(); });
}

ClientParts client_parts(std::function<QDBusConnection()> media_controls_bus) {
  ClientParts parts;
  // The now-playing routines of the window bound last, for the late start
  // of the media controls.
  auto now_playing = std::make_shared<std::weak_ptr<NowPlaying>>();
  parts.create_player = [] {
    player_state().player.emplace();
    player::set_fatal_error_hook(engine_fatal_error);
  };
  parts.install_engine_library = [] { player::install_engine_library(); };
  parts.init_player = [] { player_state().player->init(); };
  parts.prepare_player = [] { player::warm_up_engine_in_background(*player_state().player); };
  parts.free_player = [] { player_state().player->free(); };
  parts.destroy_player = [now_playing] {
    player_state().current_lyrics = Text();
    // A row still opening on a worker (a silent host holds it up to the
    // open's timeout) uses the engine until its open returns. The process
    // ends right after this, so the engine is left for the system to take
    // back rather than destroyed under the open.
    if (const std::shared_ptr<NowPlaying> np = now_playing->lock(); np && np->work.busy()) return;
    player_state().player.reset();
  };
  parts.bind_handlers = [now_playing](MainWindow& window, WindowHandlers& handlers) {
    bind_search(window, handlers);
    *now_playing = bind_now_playing(window, handlers);
    bind_item_actions(window, handlers);
  };
  // Connecting to the bus costs the first sight of the window; it comes after.
  parts.after_first_paint = [now_playing, bus = std::move(media_controls_bus)] {
    const std::shared_ptr<NowPlaying> np = now_playing->lock();
    if (!np || !np->media_controls.start(bus())) return;
    register_exit_routine([weak = *now_playing] {
      if (const std::shared_ptr<NowPlaying> alive = weak.lock())
        alive->media_controls.remove_cover_file();
    });
  };
  return parts;
}

}  // namespace sonvela::app
