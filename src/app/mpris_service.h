#pragma once
// The desktop's media controls: MPRIS 2.2 on the session bus, so media keys,
// the desktop's media widget and playerctl show the track now playing and
// act on it. Every request runs the window's own routine for it (the play
// button's, the slider's, the double-click's on the next or previous row),
// so the panel, clock and lyric line follow as if the person had used the
// window. After each window routine that may change playback the client
// calls after_window_event, and what changed is announced
// (PropertiesChanged; Seeked when the position jumps). Position is read
// when asked. User-interface thread only.
//
// Without a session bus, start() fails quietly and the service does nothing.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/mpris_mapping.h"

namespace sonvela::player {
class PlayerEngine;
}

namespace sonvela::app {

class MainWindow;
class MprisPlayerAdaptor;

inline constexpr const char* kMprisServiceName = "org.mpris.MediaPlayer2.sonvela";
inline constexpr const char* kMprisObjectPath = "/org/mpris/MediaPlayer2";
inline constexpr const char* kMprisPlayerInterface = "org.mpris.MediaPlayer2.Player";

// The track the now-playing controller has loaded: its stream (0 for none)
// and its row.
struct LoadedTrack {
  std::function<std::uint32_t()> stream;
  std::function<int()> row;
};

class MprisService : public QObject {
  Q_OBJECT

 public:
  MprisService(MainWindow& window, LoadedTrack loaded, player::PlayerEngine& engine);
  ~MprisService() override;

  // Puts the service on `bus` under kMprisServiceName, or, while another
  // instance holds that, under kMprisServiceName ".instance<PID>". False,
  // without a word, when the bus is not there or no name can be had.
  bool start(QDBusConnection bus);
  bool started() const { return bus_.has_value(); }
  const QString& service_name() const { return service_name_; }

  // After a window routine that may have changed playback; `seeked` when
  // the person moved the slider.
  void after_window_event(bool seeked = false);

  // The root interface.
  void raise();
  void quit();

  // The player interface.
  void play_pause();
  void play();
  void pause();
  void stop();
  void next();
  void previous();
  void seek(std::int64_t offset_us);
  void set_position(const std::string& track_id, std::int64_t position_us);
  void set_volume(double volume);
  void set_rate(double rate);
  const mpris::PlayerState& state();  // brought up to date first
  std::int64_t position_us();

  // The cover file written for the desktop, removed (at exit, or when the
  // service goes).
  void remove_cover_file();

 private:
  bool playing_look() const;
  int row_count() const;
  bool select_a_row();
  void seek_to(std::int64_t target_us);
  void run_handler(const std::function<void()>& handler);
  std::int64_t length_us(std::uint32_t stream) const;
  mpris::TrackMetadata loaded_track_metadata(std::uint32_t stream, int row);
  std::string write_cover_file();
  void refresh(bool seeked = false);
  void refresh_soon();
  void announce(const std::vector<std::string>& names);
  QVariant property_value(const std::string& name) const;
  bool bus_connected() const;

  MainWindow& window_;
  LoadedTrack loaded_;
  player::PlayerEngine& engine_;
  std::optional<QDBusConnection> bus_;
  QString service_name_;
  QObject* bus_object_ = nullptr;  // carries the two adaptors
  MprisPlayerAdaptor* player_adaptor_ = nullptr;

  mpris::PlayerState state_;
  // The stream and row the metadata was taken from.
  std::uint32_t track_stream_ = 0;
  int track_row_ = -1;
  bool has_track_ = false;
  std::string cover_path_;
  int covers_written_ = 0;
  bool refresh_pending_ = false;
  bool refreshing_ = false;
  bool in_request_ = false;  // a remote request is running a window routine
};

// The metadata as the bus carries it (a{sv}).
QVariantMap metadata_map(const mpris::TrackMetadata& metadata);

// The media types the engine reads.
QStringList supported_mime_types();

}  // namespace sonvela::app
