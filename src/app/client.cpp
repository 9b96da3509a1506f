#include "app/client.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/exit_routines.h"
#include "app/font_substitutes.h"
#include "app/message_box.h"
#include "platform/message_box_style.h"
#include "web/curl_library.h"

// Resources of a static library are registered by name from the program.
static void init_app_resources() { Q_INIT_RESOURCE(sonvela); }

namespace sonvela::app {

namespace {

ClientParts& parts() {
  static auto* p = new ClientParts;  // used by end_program after any destruction could run
  return *p;
}

MainWindow* the_window = nullptr;

// The window icon, read as the PNG it is. Left to guess, Qt asks every image
// plugin whether it reads the file, which loads them all (and the libraries
// behind them) on the way to the first window. The picture has 8 bits a
// channel, all an icon shows, which decodes in half the time of 16.
QIcon window_icon() {
  QImageReader reader(QStringLiteral(":/sonvela/sonvela.png"), "png");
  reader.setAutoDetectImageFormat(false);
  return QIcon(QPixmap::fromImage(reader.read()));
}

// Runs `then` once, after `window` has been painted for the first time.
class AfterFirstPaint : public QObject {
 public:
  AfterFirstPaint(QWidget& window, std::function<void()> then)
      : QObject(&window), then_(std::move(then)) {
    window.installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, std::move(then_));
    }
    return false;
  }

 private:
  std::function<void()> then_;
};

// Controls without a font of their own (menus, message boxes, and the list's
// header and the keyword box while they are being made) take the window's
// family at the platform's size. Otherwise the desktop's default face is
// looked up, opened and read at start-up only to be replaced a moment later.
void use_window_family_by_default() {
  QFont font = QApplication::font();
  font.setFamilies({QString::fromUtf8(kWindowFontFamily)});
  QApplication::setFont(font);
}

void run(const std::function<void()>& step) {
  if (step) step();
}

}  // namespace

MainWindow* main_window() { return the_window; }

int run_client(int& argc, char** argv, ClientParts client_parts) {
  // 1. The user interface. Fontconfig reads its configuration on a second
  // thread while Qt connects to the display, which is mostly waiting for the
  // server; its aliases are in place before anything looks a font up.
  std::thread font_configuration([] { add_font_substitutes(); });
  QApplication application(argc, argv);
  font_configuration.join();
  use_window_family_by_default();
  init_app_resources();
  QGuiApplication::setDesktopFileName(QStringLiteral("sonvela"));
  parts() = std::move(client_parts);

  run(parts().create_player);              // 2.
  register_exit_routine(release_at_exit);  // 3.
  run(parts().install_engine_library);     // 4.
  run(parts().init_player);                // 5.

  MainWindow window;  // 6.
  the_window = &window;
  WindowHandlers handlers;
  handlers.handle_close_request = handle_close_request;
  if (parts().bind_handlers) parts().bind_handlers(window, handlers);
  window.set_handlers(std::move(handlers));
  // What the first sight of the window does not need comes after it: the
  // icon (the window manager's, set a moment later), the web library and the
  // engine's decoding libraries (loaded while the person reads the window,
  // ready for the first search and the first song), and the parts' own late
  // steps.
  new AfterFirstPaint(window, [] {
    QApplication::setWindowIcon(window_icon());
    web::load_libcurl_in_background();
    run(parts().prepare_player);
    run(parts().after_first_paint);
  });
  window.show();

  // 7. The close question is the way out; should the loop end otherwise
  // (the session closing the application), the end is the same.
  end_program(QApplication::exec());
}

bool handle_close_request() {
  if (message_box(the_window, kQuitQuestion, platform::kQuestionStyle) != kResultOk) return false;
  run(parts().free_player);
  end_program(0);
}

void end_program(int exit_code) {
  run_exit_routines();
  run(parts().unload_engine_libraries);
  std::fflush(nullptr);
  // No static destructors and no thread joins: a worker blocked in a request
  // ends with the process instead of holding it open or finding its objects
  // destroyed under it.
  std::_Exit(exit_code);
}

void release_at_exit() { run(parts().destroy_player); }

void show_fatal_error(const Text& message) {
  message_box(the_window, message, platform::kStopStyle);
}

}  // namespace sonvela::app
