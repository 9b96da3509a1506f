#pragma once
// A D-Bus session bus of the test's own: dbus-daemon started by the test
// and ended with the object, so no test needs the desktop's bus.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace sonvela::app::testing {

class PrivateBus {
 public:
  PrivateBus();  // empty address() when dbus-daemon did not start
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const QString& address() const { return address_; }
  // A new connection of its own on this bus, under a fresh name.
  QDBusConnection connect() const;
  // Ends the daemon: every connection on it goes away.
  void stop();

 private:
  QProcess daemon_;
  QString address_;
};

// Runs `program` with `arguments` against `bus`, running events while it
// runs (the service under test answers on this thread); its standard
// output, trimmed. Empty when it failed to run or did not end in time.
QString run_on_bus(const PrivateBus& bus, const QString& program, const QStringList& arguments,
                   int limit_ms = 15000);

}  // namespace sonvela::app::testing
