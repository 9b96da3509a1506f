#pragma once
// The engine wrapper as the now-playing controller uses it: opening a media
// URL is create_stream with the URL alone, written as the download writes it
// (web/request_link.h), so both ask the server for the same resource.

#include "player/playback_engine.h"
#include "player/player_engine.h"
#include "web/request_link.h"

namespace sonvela::player {

class PlayerPlayback final : public PlaybackEngine {
 public:
  explicit PlayerPlayback(PlayerEngine& player) : player_(player) {}

  std::uint32_t open_url(const Text& url) override {
    return player_.create_stream({}, {}, Text(web::request_link(url)));
  }
  int play(std::uint32_t h, bool restart) override { return player_.play(h, restart); }
  int pause(std::uint32_t h) override { return player_.pause(h); }
  int stop(std::uint32_t h) override { return player_.stop(h); }
  int stream_free(std::uint32_t h) override { return player_.stream_free(h); }
  std::uint32_t is_active(std::uint32_t h) override { return player_.is_active(h); }
  std::int64_t get_position(std::uint32_t h) override { return player_.get_position(h); }
  int set_position(std::uint32_t h, std::int64_t p) override { return player_.set_position(h, p); }
  std::int64_t get_length(std::uint32_t h) override { return player_.get_length(h); }
  double bytes_to_seconds(std::uint32_t h, std::int64_t p) override {
    return player_.bytes_to_seconds(h, p);
  }

 private:
  PlayerEngine& player_;
};

}  // namespace sonvela::player
