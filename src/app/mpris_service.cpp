#include "app/mpris_service.h"

#include <QAbstractItemModel>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QTimer>

#include <unistd.h>

#include <algorithm>

#include "app/main_window.h"
#include "app/mpris_adaptors.h"
#include "app/picture_box.h"
#include "app/play_label.h"
#include "app/qt_text.h"
#include "app/result_list.h"
#include "app/step_slider.h"
#include "platform/diagnostic_log.h"
#include "platform/private_directory.h"
#include "player/player_engine.h"

namespace sonvela::app {

namespace {

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kPlayingCaption = "||";
enum Column { kTitle = 1, kAuthor = 2, kMediaUrl = 4 };

// What the engine's demuxers read (its list of formats), by media type.
constexpr const char* kMimeTypes[] = {
    "audio/mpeg",  "audio/aac",    "audio/mp4",        "audio/x-m4a",     "audio/ogg",
    "audio/opus",  "audio/vorbis", "audio/flac",       "audio/x-flac",    "audio/wav",
    "audio/x-wav", "audio/x-w64",  "audio/x-matroska", "audio/webm",      "audio/x-ms-wma",
    "audio/aiff",  "audio/x-aiff", "audio/x-caf",      "audio/x-wavpack", "audio/x-ape",
    "audio/x-tta", "audio/amr",    "audio/ac3",        "audio/eac3",      "audio/x-musepack",
};

}  // namespace

QStringList supported_mime_types() {
  QStringList types;
  for (const char* type : kMimeTypes) types << QString::fromLatin1(type);
  return types;
}

QVariantMap metadata_map(const mpris::TrackMetadata& metadata) {
  QVariantMap map;
  map.insert(QStringLiteral("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath(QString::fromStdString(metadata.track_id))));
  if (metadata.track_id == mpris::kNoTrackPath) return map;
  if (metadata.length_us >= 0)
    map.insert(QStringLiteral("mpris:length"), qlonglong(metadata.length_us));
  if (!metadata.art_url.empty())
    map.insert(QStringLiteral("mpris:artUrl"), QString::fromStdString(metadata.art_url));
  map.insert(QStringLiteral("xesam:title"), to_qstring(metadata.title));
  QStringList artists;
  if (!metadata.artist.empty()) artists << to_qstring(metadata.artist);
  map.insert(QStringLiteral("xesam:artist"), artists);
  return map;
}

MprisService::MprisService(MainWindow& window, LoadedTrack loaded, player::PlayerEngine& engine)
    : window_(window), loaded_(std::move(loaded)), engine_(engine) {}

MprisService::~MprisService() {
  if (bus_connected()) {
    bus_->unregisterObject(QString::fromLatin1(kMprisObjectPath));
    bus_->unregisterService(service_name_);
  }
  remove_cover_file();
}

bool MprisService::start(QDBusConnection bus) {
  if (started() || !bus.isConnected() || bus.interface() == nullptr) {
    platform::log_event("media controls: no session bus");
    return false;
  }
  QString name = QString::fromLatin1(kMprisServiceName);
  if (!bus.registerService(name)) {
    // Another instance has the name: the MPRIS way is a name of one's own
    // beside it.
    name += QStringLiteral(".instance") + QString::number(::getpid());
    if (!bus.registerService(name)) {
      platform::log_event("media controls: no bus name to be had");
      return false;
    }
  }
  bus_object_ = new QObject(this);
  new MprisRootAdaptor(bus_object_, *this);
  player_adaptor_ = new MprisPlayerAdaptor(bus_object_, *this);
  if (!bus.registerObject(QString::fromLatin1(kMprisObjectPath), bus_object_,
                          QDBusConnection::ExportAdaptors)) {
    bus.unregisterService(name);
    delete bus_object_;
    bus_object_ = nullptr;
    player_adaptor_ = nullptr;
    platform::log_event("media controls: the object path is taken");
    return false;
  }
  bus_ = bus;
  service_name_ = name;
  platform::log_eventf("media controls: on the bus as %s", name.toUtf8().constData());

  // Rows come and go with searches: Play, Next and Previous depend on them.
  QAbstractItemModel* rows = window_.Listbox->model();
  connect(rows, &QAbstractItemModel::rowsInserted, this, &MprisService::refresh_soon);
  connect(rows, &QAbstractItemModel::rowsRemoved, this, &MprisService::refresh_soon);
  connect(rows, &QAbstractItemModel::modelReset, this, &MprisService::refresh_soon);
  refresh();
  return true;
}

bool MprisService::bus_connected() const { return bus_.has_value() && bus_->isConnected(); }

void MprisService::after_window_event(bool seeked) {
  if (!started() || in_request_) return;  // a remote request refreshes when it is done
  refresh(seeked);
}

// ---- the root interface -------------------------------------------------

// Both run after the call has been answered: the close question waits for
// the person, and the caller should not.
void MprisService::raise() {
  QTimer::singleShot(0, &window_, [w = &window_] {
    w->showNormal();
    w->raise();
    w->activateWindow();
  });
}

void MprisService::quit() {
  QTimer::singleShot(0, &window_, [w = &window_] { w->close(); });
}

// ---- the player interface -----------------------------------------------

bool MprisService::playing_look() const { return window_.Play->caption() == kPlayingCaption; }
int MprisService::row_count() const { return window_.Listbox->row_count(); }

// The play button and the slider act on the selected row; with none
// selected, the track's own row (or the first) is selected first, as the
// person would.
bool MprisService::select_a_row() {
  if (window_.Listbox->current_selection() >= 0) return true;
  const int row = mpris::row_to_select(loaded_.row(), row_count());
  if (row < 0) return false;
  window_.Listbox->set_current_selection(row);
  return true;
}

void MprisService::run_handler(const std::function<void()>& handler) {
  const std::function<void()> copy = handler;  // the routine may replace the handlers
  if (!copy) return;
  const bool outer = in_request_;  // a routine may wait in an event loop of its own
  in_request_ = true;
  copy();
  in_request_ = outer;
}

void MprisService::play_pause() {
  if (playing_look()) {
    pause();
  } else {
    play();
  }
}

void MprisService::play() {
  if (!playing_look() && select_a_row()) run_handler(window_.handlers().handle_play_label_click);
  refresh();
}

void MprisService::pause() {
  if (playing_look() && select_a_row()) run_handler(window_.handlers().handle_play_label_click);
  refresh();
}

// The panel knows playing and paused: stopping pauses and goes back to the
// start, so Play then plays the track from its beginning.
void MprisService::stop() {
  if (playing_look() && select_a_row()) run_handler(window_.handlers().handle_play_label_click);
  if (state().can_seek) {
    seek_to(0);
    return;
  }
  refresh();
}

void MprisService::next() {
  const int row = mpris::next_row(loaded_.row(), row_count());
  if (row >= 0) {
    window_.Listbox->set_current_selection(row);
    run_handler(window_.handlers().handle_list_double_click);
  }
  refresh();
}

void MprisService::previous() {
  const int row = mpris::previous_row(loaded_.row(), row_count());
  if (row >= 0) {
    window_.Listbox->set_current_selection(row);
    run_handler(window_.handlers().handle_list_double_click);
  }
  refresh();
}

void MprisService::seek_to(std::int64_t target_us) {
  const std::optional<int> slider =
      mpris::slider_position_for(target_us, length_us(loaded_.stream()));
  if (!slider || !select_a_row()) {
    refresh();
    return;
  }
  window_.Bar->set_position(*slider);
  run_handler(window_.handlers().handle_bar_change);
  refresh(true);
}

void MprisService::seek(std::int64_t offset_us) {
  if (!state().can_seek) return;
  seek_to(mpris::seek_target(position_us(), offset_us, length_us(loaded_.stream())));
}

void MprisService::set_position(const std::string& track_id, std::int64_t target_us) {
  const mpris::PlayerState& now = state();
  // A request for a track no longer loaded is late: the person moved on.
  if (!now.can_seek || track_id != now.metadata.track_id) return;
  if (target_us < 0 || target_us > now.metadata.length_us) return;
  seek_to(target_us);
}

void MprisService::set_volume(double volume) {
  if (const std::optional<float> level = mpris::engine_volume(volume)) engine_.set_volume(*level);
  refresh();
}

// Only the normal rate is offered; a rate of 0 asks for a pause.
void MprisService::set_rate(double rate) {
  if (rate == 0) pause();
}

std::int64_t MprisService::position_us() {
  const std::uint32_t stream = loaded_.stream();
  if (stream == 0) return 0;
  const std::int64_t bytes = engine_.get_position(stream);
  if (bytes < 0) return 0;
  return std::max<std::int64_t>(mpris::to_microseconds(engine_.bytes_to_seconds(stream, bytes)), 0);
}

std::int64_t MprisService::length_us(std::uint32_t stream) const {
  if (stream == 0) return -1;
  const std::int64_t bytes = engine_.get_length(stream);
  if (bytes < 0) return -1;
  return mpris::to_microseconds(engine_.bytes_to_seconds(stream, bytes));
}

const mpris::PlayerState& MprisService::state() {
  refresh();
  return state_;
}

// ---- what the bus sees --------------------------------------------------

mpris::TrackMetadata MprisService::loaded_track_metadata(std::uint32_t stream, int row) {
  mpris::TrackMetadata metadata;
  const ResultList* list = window_.Listbox;
  metadata.track_id = mpris::track_id_path(row, list->cell_text(row, kMediaUrl).view());
  metadata.title = list->cell_text(row, kTitle);
  metadata.artist = list->cell_text(row, kAuthor);
  metadata.length_us = length_us(stream);
  return metadata;
}

// The cover on show, written under a new name for each track (desktops keep
// pictures by their address) into the private directory.
std::string MprisService::write_cover_file() {
  remove_cover_file();
  const Bytes& picture = window_.Pic->picture_file();
  const std::string directory = platform::private_temp_directory();
  if (picture.empty() || directory.empty()) return {};
  const std::string path = directory + "cover-" + std::to_string(::getpid()) + "-" +
                           std::to_string(++covers_written_) + mpris::picture_extension(picture);
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  const bool written =
      file.write(reinterpret_cast<const char*>(picture.data()),
                 static_cast<qint64>(picture.size())) == static_cast<qint64>(picture.size());
  file.close();
  cover_path_ = path;
  if (!written) {
    remove_cover_file();
    return {};
  }
  return mpris::file_url(path);
}

void MprisService::remove_cover_file() {
  if (cover_path_.empty()) return;
  QFile::remove(QString::fromStdString(cover_path_));
  cover_path_.clear();
}

void MprisService::refresh(bool seeked) {
  if (!started() || refreshing_) return;
  refreshing_ = true;
  const std::uint32_t stream = loaded_.stream();
  const int row = loaded_.row();
  const bool playing = playing_look();
  const int rows = row_count();
  // A track is loaded once a row has been played: its stream, or the
  // playing look while a row that did not open waits to be passed over.
  const bool has_track = stream != 0 || playing;

  mpris::PlayerState next = state_;
  const bool new_stream = stream != track_stream_;
  if (has_track != has_track_ || new_stream || row != track_row_) {
    next.metadata = has_track ? loaded_track_metadata(stream, row) : mpris::TrackMetadata{};
    if (has_track) next.metadata.art_url = write_cover_file();
    track_stream_ = stream;
    track_row_ = row;
    has_track_ = has_track;
  } else if (has_track) {
    next.metadata.length_us = length_us(stream);
  }
  next.status = mpris::playback_status(playing, stream != 0 ? engine_.is_active(stream) : 0);
  next.volume = std::max(0.0f, engine_.get_volume());
  next.can_play = rows > 0;
  next.can_pause = rows > 0;
  next.can_seek = rows > 0 && stream != 0 && next.metadata.length_us > 0;
  next.can_go_next = rows > 0;
  next.can_go_previous = rows > 0;

  const std::vector<std::string> changed = mpris::changed_properties(state_, next);
  const bool same_track = next.metadata.track_id == state_.metadata.track_id;
  state_ = std::move(next);
  announce(changed);
  // A jump within the same track (the slider, a seek, the track played
  // again) is told apart from the track's own running.
  if ((seeked || new_stream) && has_track && same_track && bus_connected())
    emit player_adaptor_->Seeked(position_us());
  refreshing_ = false;
}

void MprisService::refresh_soon() {
  if (refresh_pending_) return;
  refresh_pending_ = true;
  QTimer::singleShot(0, this, [this] {
    refresh_pending_ = false;
    refresh();
  });
}

QVariant MprisService::property_value(const std::string& name) const {
  if (name == "PlaybackStatus") return QString::fromLatin1(mpris::status_name(state_.status));
  if (name == "Metadata") return metadata_map(state_.metadata);
  if (name == "Volume") return state_.volume;
  if (name == "CanPlay") return state_.can_play;
  if (name == "CanPause") return state_.can_pause;
  if (name == "CanSeek") return state_.can_seek;
  if (name == "CanGoNext") return state_.can_go_next;
  if (name == "CanGoPrevious") return state_.can_go_previous;
  return {};
}

void MprisService::announce(const std::vector<std::string>& names) {
  if (names.empty() || !bus_connected()) return;
  QVariantMap changed;
  for (const std::string& name : names)
    changed.insert(QString::fromStdString(name), property_value(name));
  QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kMprisObjectPath),
                                                   QString::fromLatin1(kPropertiesInterface),
                                                   QStringLiteral("PropertiesChanged"));
  signal << QString::fromLatin1(kMprisPlayerInterface) << changed << QStringList();
  bus_->send(signal);
}

}  // namespace sonvela::app
