/*
 * Every call and property read on the two MPRIS interfaces is passed to the MprisService given at
 * construction; each adaptor keeps only that reference. Property reads go through the service's
 * state(), which refreshes first, so each bus read sees the current panel and engine. The
 * identity, desktop entry and URI schemes are fixed answers given here. The method slots pass
 * their arguments on unchanged, except that the track id object path becomes a std::string for
 * set_position.
 */
#include "app/mpris_adaptors.h"

#include "app/mpris_service.h"

namespace sonvela::app {

namespace {
// The desktop file the client installs, without ".desktop".
constexpr const char* kDesktopEntry = "sonvela";
constexpr const char* kIdentity = "Sonvela";
}  // namespace

MprisRootAdaptor::MprisRootAdaptor(QObject* parent, MprisService& service)
    : QDBusAbstractAdaptor(parent), service_(service) {}

QString MprisRootAdaptor::identity() const { return QString::fromLatin1(kIdentity); }
QString MprisRootAdaptor::desktop_entry() const { return QString::fromLatin1(kDesktopEntry); }
// The engine opens network streams over these two; local files only through
// the search service.
QStringList MprisRootAdaptor::supported_uri_schemes() const {
  return {QStringLiteral("http"), QStringLiteral("https")};
}
QStringList MprisRootAdaptor::supported_mime_types() const { return app::supported_mime_types(); }
// Raise and Quit return at once: the service posts the window work with a zero-delay timer, so the
// bus caller is answered before any close question waits for the person.
void MprisRootAdaptor::Raise() { service_.raise(); }
void MprisRootAdaptor::Quit() { service_.quit(); }

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject* parent, MprisService& service)
    : QDBusAbstractAdaptor(parent), service_(service) {}

QString MprisPlayerAdaptor::playback_status() const {
  // The status comes from the play button's caption and the engine's activity as they are at this
  // call.
  return QString::fromLatin1(mpris::status_name(service_.state().status));
}
// Only a rate of 0 has an effect, and it becomes a pause; Rate still reads 1.0 afterwards.
void MprisPlayerAdaptor::set_rate(double rate) { service_.set_rate(rate); }
QVariantMap MprisPlayerAdaptor::metadata() const { return metadata_map(service_.state().metadata); }
double MprisPlayerAdaptor::volume() const { return service_.state().volume; }
// The service ignores NaN and clamps other values to 0..1 for the engine; the Volume then
// announced is read back from the engine.
void MprisPlayerAdaptor::set_volume(double volume) { service_.set_volume(volume); }
// Read fresh on each request, in microseconds, and 0 without a stream; it is never part of the
// announced state.
qlonglong MprisPlayerAdaptor::position() const { return service_.position_us(); }
bool MprisPlayerAdaptor::can_go_next() const { return service_.state().can_go_next; }
bool MprisPlayerAdaptor::can_go_previous() const { return service_.state().can_go_previous; }
bool MprisPlayerAdaptor::can_play() const { return service_.state().can_play; }
bool MprisPlayerAdaptor::can_pause() const { return service_.state().can_pause; }
bool MprisPlayerAdaptor::can_seek() const { return service_.state().can_seek; }

void MprisPlayerAdaptor::Next() { service_.next(); }
void MprisPlayerAdaptor::Previous() { service_.previous(); }
void MprisPlayerAdaptor::Pause() { service_.pause(); }
void MprisPlayerAdaptor::PlayPause() { service_.play_pause(); }
void MprisPlayerAdaptor::Stop() { service_.stop(); }
void MprisPlayerAdaptor::Play() { service_.play(); }
// Offset is relative and in microseconds; it is ignored unless CanSeek holds, and the target is
// clamped to 0..length.
void MprisPlayerAdaptor::Seek(qlonglong Offset) { service_.seek(Offset); }
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
  // The path is compared as text with the current mpris:trackid; a stale id or a position outside
  // 0..length does nothing.
  service_.set_position(TrackId.path().toStdString(), Position);
}

}  // namespace sonvela::app
