#include "app/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace sonvela::app {

bool is_ui_thread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app == nullptr || QThread::currentThread() == app->thread();
}

void run_on_ui_thread(const std::function<void()>& work) {
  if (is_ui_thread()) {
    work();
    return;
  }
  // The queued call runs inside the user-interface thread's event loop,
  // including the nested loops of modal boxes, so a worker is served while
  // the close question is open.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&work] { work(); }, Qt::BlockingQueuedConnection);
}

}  // namespace sonvela::app
