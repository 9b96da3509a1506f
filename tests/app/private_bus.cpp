#include "private_bus.h"

#include <QProcessEnvironment>

#include <atomic>

#include "event_wait.h"

namespace sonvela::app::testing {

namespace {
constexpr int kStartLimitMs = 10000;
}

PrivateBus::PrivateBus() {
  daemon_.setProgram(QStringLiteral("dbus-daemon"));
  daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
  daemon_.setProcessChannelMode(QProcess::SeparateChannels);
  daemon_.setStandardErrorFile(QProcess::nullDevice());  // its note about file limits
  daemon_.start();
  if (!daemon_.waitForStarted(kStartLimitMs)) return;
  while (!daemon_.canReadLine()) {
    if (!daemon_.waitForReadyRead(kStartLimitMs)) return;
  }
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus() { stop(); }

QDBusConnection PrivateBus::connect() const {
  static std::atomic<int> made{0};
  return QDBusConnection::connectToBus(address_, QStringLiteral("private-bus-%1").arg(++made));
}

void PrivateBus::stop() {
  if (daemon_.state() == QProcess::NotRunning) return;
  daemon_.kill();
  daemon_.waitForFinished();
}

QString run_on_bus(const PrivateBus& bus, const QString& program, const QStringList& arguments,
                   int limit_ms) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
  process.setProcessEnvironment(environment);
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(program, arguments);
  if (!process.waitForStarted()) return {};
  if (!wait_in_event_loop([&] { return process.state() == QProcess::NotRunning; }, limit_ms)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

}  // namespace sonvela::app::testing
