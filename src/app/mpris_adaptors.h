/*
 * MprisService::start creates both adaptors as children of one carrier QObject and exports them
 * together at the MPRIS object path with ExportAdaptors. Q_CLASSINFO names each bus interface, and
 * each Q_PROPERTY maps a bus property name to a getter, plus a setter for Rate and Volume. Public
 * slots become bus methods and Seeked becomes a bus signal. The service owns the carrier object,
 * so each adaptor's service reference stays valid for as long as the adaptor exists.
 */
#pragma once
// The two MPRIS interfaces as QtDBus exports them: names, types and
// signatures only; each call and property goes to MprisService.

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace sonvela::app {

class MprisService;

// org.mpris.MediaPlayer2
class MprisRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ can_quit)
  Q_PROPERTY(bool CanRaise READ can_raise)
  Q_PROPERTY(bool HasTrackList READ has_track_list)
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(QString DesktopEntry READ desktop_entry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ supported_uri_schemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ supported_mime_types)

 public:
  MprisRootAdaptor(QObject* parent, MprisService& service);

  // These are fixed answers: Raise and Quit are always offered, and no TrackList interface is
  // exported.
  bool can_quit() const { return true; }
  bool can_raise() const { return true; }
  bool has_track_list() const { return false; }
  QString identity() const;
  QString desktop_entry() const;
  QStringList supported_uri_schemes() const;
  QStringList supported_mime_types() const;

 public slots:
  void Raise();
  void Quit();

 private:
  MprisService& service_;
};

// org.mpris.MediaPlayer2.Player
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playback_status)
  Q_PROPERTY(double Rate READ rate WRITE set_rate)
  Q_PROPERTY(double MinimumRate READ rate)
  Q_PROPERTY(double MaximumRate READ rate)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(double Volume READ volume WRITE set_volume)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(bool CanGoNext READ can_go_next)
  Q_PROPERTY(bool CanGoPrevious READ can_go_previous)
  Q_PROPERTY(bool CanPlay READ can_play)
  Q_PROPERTY(bool CanPause READ can_pause)
  Q_PROPERTY(bool CanSeek READ can_seek)
  Q_PROPERTY(bool CanControl READ can_control)

 public:
  MprisPlayerAdaptor(QObject* parent, MprisService& service);

  QString playback_status() const;
  // Rate, MinimumRate and MaximumRate all read this, so the bus sees the fixed range 1.0..1.0.
  double rate() const { return 1.0; }
  void set_rate(double rate);
  QVariantMap metadata() const;
  double volume() const;
  void set_volume(double volume);
  qlonglong position() const;
  bool can_go_next() const;
  bool can_go_previous() const;
  bool can_play() const;
  bool can_pause() const;
  bool can_seek() const;
  // Always true; the individual Can* flags come from the service's state.
  bool can_control() const { return true; }

 public slots:
  void Next();
  void Previous();
  void Pause();
  void PlayPause();
  void Stop();
  void Play();
  void Seek(qlonglong Offset);
  // The call acts only when TrackId matches the current mpris:trackid path.
  void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);

 signals:
  // Never emitted here: MprisService::refresh emits it with the position in microseconds after a
  // jump within the same track.
  void Seeked(qlonglong Position);

 private:
  MprisService& service_;
};

}  // namespace sonvela::app
