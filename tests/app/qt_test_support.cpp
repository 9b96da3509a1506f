#include "qt_test_support.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "app/font_substitutes.h"

namespace sonvela::app::testing {

QApplication& test_application() {
  static QApplication* app = [] {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    add_font_substitutes();
    // The offscreen platform says so for every window it cannot raise or size.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
      if (message.startsWith(QLatin1String("This plugin does not support"))) return;
      if (type != QtDebugMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    static int argc = 1;
    static char name[] = "app_test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);  // kept to the end of the test program
  }();
  return *app;
}

bool run_events_until(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void run_events_for(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void when_message_box_shows(std::function<void(QMessageBox*)> action, int delay_ms) {
  auto* poll = new QTimer;
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject::connect(poll, &QTimer::timeout, [poll, started, action = std::move(action), delay_ms] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
      if (started->elapsed() > 10000) poll->deleteLater();
      return;
    }
    poll->stop();
    poll->deleteLater();
    QPointer<QMessageBox> target(box);
    QTimer::singleShot(delay_ms, [target, action] {
      if (target) action(target.data());
    });
  });
  poll->start(5);
}

void press_button(QMessageBox* box, QMessageBox::StandardButton button) {
  if (QAbstractButton* b = box->button(button))
    QTest::mouseClick(static_cast<QWidget*>(b), Qt::LeftButton);
}

void press_escape(QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }

}  // namespace sonvela::app::testing
