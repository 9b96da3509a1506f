#include "app/client_parts.h"

#include <memory>

#include "actions/item_actions.h"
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
  static auto* state = new player::PlayerState;  // used by the exit routine, after any destruction could run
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
  auto commands = std::make_shared<search::SearchCommands>(*controls, search::SearchSettings{kSearchHost, std::nullopt});
  handlers.handle_search_click = [controls, commands] { commands->handle_search_click(); };
  handlers.handle_keyword_key = [controls, commands](int key) { commands->handle_keyword_key(key); };
  handlers.handle_load_more_click = [controls, commands] { commands->handle_load_more_click(); };
}

// Play, pause, seek, the clock and the lyric line, over the one `player`.
// The background work is the first to go, so every open still under way
// ends while the controller can release what it opened.
struct NowPlaying {
  explicit NowPlaying(MainWindow& window)
      : panel(window),
        playback(*player_state().player),
        controller(player_state(), panel, playback, work,
                   [](const Text& url) { return player::fetch_cover_picture(url); },
                   Text("http://") + kSearchHost + "/") {}
  WindowNowPlayingPanel panel;
  player::PlayerPlayback playback;
  player::NowPlayingController controller;
  ThreadBackgroundWork work;
};

void bind_now_playing(MainWindow& window, WindowHandlers& handlers) {
  auto np = std::make_shared<NowPlaying>(window);
  handlers.handle_list_double_click = [np] { np->controller.handle_list_double_click(); };
  handlers.handle_play_label_click = [np] { np->controller.handle_play_label_click(); };
  handlers.handle_bar_change = [np] { np->controller.handle_bar_change(); };
  handlers.now_playing_tick = [np] { np->controller.now_playing_tick(); };
}

// A missing engine library or function ends the program with a stop box.
void engine_fatal_error(const std::string& message) {
  show_fatal_error(Text(message));
  end_program(EXIT_FAILURE);
}

}  // namespace

ClientParts client_parts() {
  ClientParts parts;
  parts.create_player = [] {
    player_state().player.emplace();
    player::set_fatal_error_hook(engine_fatal_error);
  };
  parts.install_engine_library = [] { player::install_engine_library(); };
  parts.init_player = [] { player_state().player->init(); };
  parts.prepare_player = [] { player::warm_up_engine_in_background(*player_state().player); };
  parts.free_player = [] { player_state().player->free(); };
  parts.destroy_player = [] {
    player_state().player.reset();
    player_state().current_lyrics = Text();
  };
  parts.bind_handlers = [](MainWindow& window, WindowHandlers& handlers) {
    bind_search(window, handlers);
    bind_now_playing(window, handlers);
    bind_item_actions(window, handlers);
  };
  return parts;
}

}  // namespace sonvela::app
