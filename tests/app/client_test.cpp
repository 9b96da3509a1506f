// The life of the process, each run in a child process: start-up order, the
// close question's three outcomes (Cancel and Esc keep everything running,
// OK ends with 0 while a search worker is blocked), and end_program.

#include <gtest/gtest.h>

#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/client.h"
#include "app/client_parts.h"
#include "app/exit_routines.h"
#include "app/window_timer.h"
#include "qt_test_support.h"

namespace sonvela::app {
namespace {

// Lines written straight to a file, so they survive however the child ends.
int record_fd = -1;
void note(const std::string& line) {
  const std::string text = line + "\n";
  if (write(record_fd, text.data(), text.size()) < 0) std::abort();
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ClientDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/sonvela_client_test_XXXXXX";
    record_fd = mkstemp(name);
    ASSERT_GE(record_fd, 0);
    path = name;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  void TearDown() override {
    close(record_fd);
    unlink(path.c_str());
  }
  std::string path;
};

std::atomic<int> ticks{0};

// Closes the window and answers the question with `answer` after 150 ms, in
// which the window's timer must keep ticking.
void ask_and_answer(MainWindow& window, const char* name,
                    std::function<void(QMessageBox*)> answer) {
  const int before = ticks.load();
  testing::when_message_box_shows(
      [name, before, answer = std::move(answer)](QMessageBox* box) {
        // The question's look (icon and buttons) is part of what it says.
        const bool question_look =
            box->icon() == QMessageBox::Question &&
            box->standardButtons() == (QMessageBox::Ok | QMessageBox::Cancel);
        note(std::string(name) + ": asked \"" + box->text().toStdString() +
             "\" ticking=" + (ticks.load() > before ? "yes" : "no") +
             (question_look ? " question" : " other-look"));
        // A box without the question's buttons cannot take the scripted
        // answer: end the child at once instead of leaving it waiting.
        if (!question_look) std::_Exit(3);
        answer(box);
      },
      150);
  window.close();
  note(std::string(name) + ": visible=" + (window.isVisible() ? "yes" : "no") +
       " timer=" + (window.Time->is_running() ? "running" : "stopped"));
}

void script(MainWindow& window) {
  note(std::string("shown=") + (window.isVisible() ? "yes" : "no") +
       " current=" + (main_window() == &window ? "yes" : "no"));
  window.Time->set_period(10);  // a playing track's timer
  ask_and_answer(window, "cancel",
                 [](QMessageBox* b) { testing::press_button(b, QMessageBox::Cancel); });
  ask_and_answer(window, "escape", testing::press_escape);

  // A search worker blocked in a request that never gets an answer.
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) std::abort();
  std::atomic<bool> waiting{false};
  std::thread([fd = sockets[0], &waiting] {
    waiting = true;
    char byte;
    recv(fd, &byte, 1, 0);
    note("worker woke");
  }).detach();
  while (!waiting) std::this_thread::yield();

  player_state().current_lyrics = "[00:01]la";
  ask_and_answer(window, "ok", [](QMessageBox* b) { testing::press_button(b, QMessageBox::Ok); });
  note("the close request came back");
}

[[noreturn]] void run_scripted_client() {
  ClientParts parts;
  parts.create_player = [] { note("create_player"); };
  parts.install_engine_library = [] { note("install_engine_library"); };
  parts.init_player = [] { note("init_player"); };
  parts.free_player = [] { note("free_player"); };
  parts.destroy_player = [] {
    note("destroy_player");
    client_parts().destroy_player();  // the program's own: no player was made, the lyrics go
  };
  parts.unload_engine_libraries = [] {
    note(std::string("unload_engine_libraries lyrics=") +
         (player_state().current_lyrics.empty() ? "released" : "kept"));
  };
  parts.bind_handlers = [](MainWindow& window, WindowHandlers& handlers) {
    note("bind_handlers");
    handlers.now_playing_tick = [] { ++ticks; };
    QTimer::singleShot(0, &window, [&window] { script(window); });
  };
  static int argc = 1;
  static char name[] = "sonvela";
  static char* argv[] = {name, nullptr};
  run_client(argc, argv, parts);
  note("run_client came back");
  std::_Exit(99);
}

TEST_F(ClientDeathTest, StartsInOrderAndOnlyOkEndsTheProgram) {
  EXPECT_EXIT(run_scripted_client(), ::testing::ExitedWithCode(0), "");
  const std::vector<std::string> expected = {
      "create_player",
      "install_engine_library",
      "init_player",
      "bind_handlers",
      "shown=yes current=yes",
      "cancel: asked \"Do you really want to quit？\" ticking=yes question",
      "cancel: visible=yes timer=running",
      "escape: asked \"Do you really want to quit？\" ticking=yes question",
      "escape: visible=yes timer=running",
      "ok: asked \"Do you really want to quit？\" ticking=yes question",
      "free_player",
      "destroy_player",
      "unload_engine_libraries lyrics=released",
  };
  EXPECT_EQ(lines_of(path), expected);
}

TEST_F(ClientDeathTest, EndProgramRunsTheExitRoutinesInOrderAndEndsWithTheCode) {
  EXPECT_EXIT(
      {
        register_exit_routine([] { note("first"); });
        register_exit_routine([] { note("second"); });
        std::printf("buffered output is flushed\n");
        end_program(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(lines_of(path), (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace sonvela::app
