// Search, Enter and Load More in the real window: the window's own search
// controls and commands, posting to sonvela-catalog in this process over a
// library of songs made for the test (or to a canned or refusing server),
// and what the user sees in the list and the inputs.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/result_list.h"
#include "app/window_search_controls.h"
#include "event_wait.h"
#include "qt_test_support.h"
#include "search/search_commands.h"
#include "search_fixtures.h"
#include "served_library.h"
#include "support/loopback_server.h"

namespace sonvela::app {
namespace {

using namespace testing;

constexpr int kWorkerLimitMs = 20000;  // only ends a hung test
// Every phase of a test's search request: ample for an answer on a busy
// machine; a service meant to stay silent gets the short one, so a test
// waits only that long.
constexpr std::chrono::milliseconds kTimeout{5000};
constexpr std::chrono::milliseconds kSilenceTimeout{300};

Text gbk(const char* utf8) { return to_text(QString::fromUtf8(utf8)); }

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Notes every modal box that comes up while it lives, and closes it.
class ModalWatch {
 public:
  ModalWatch() {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        seen_.push_back(modal->windowTitle() + ": " + modal->property("text").toString());
        modal->close();
      }
    });
    poll_.start(2);
  }
  const QStringList& seen() const { return seen_; }

 private:
  QTimer poll_;
  QStringList seen_;
};

class SearchEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    library = new ServedLibrary([](const std::string& root) { write_keyword_songs(root, 24); });
  }
  static void TearDownTestSuite() {
    delete library;
    library = nullptr;
  }

  void SetUp() override {
    test_application();
    search::page_number = 0;
    window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    // A worker still running holds the window's controls.
    EXPECT_TRUE(workers_done());
    window->set_handlers({});
    window.reset();
  }

  // The window's search routines as the client binds them, posting to `host`.
  void bind_search(const std::string& host, std::chrono::milliseconds timeout = kTimeout) {
    controls = std::make_unique<WindowSearchControls>(*window);
    commands = std::make_unique<search::SearchCommands>(
        *controls, search::SearchSettings{Text(host), timeout});
    WindowHandlers handlers;
    handlers.handle_search_click = [this] { commands->handle_search_click(); };
    handlers.handle_keyword_key = [this](int key) { commands->handle_keyword_key(key); };
    handlers.handle_load_more_click = [this] { commands->handle_load_more_click(); };
    window->set_handlers(handlers);
  }

  // Waits with the user-interface thread serving events, as it must: the
  // worker's every control change runs there.
  static bool workers_done() {
    return wait_in_event_loop([] { return search::running_search_workers() == 0; }, kWorkerLimitMs);
  }

  void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  void press_enter() { QTest::keyClick(window->Edit_Keyword, Qt::Key_Return); }

  bool inputs_enabled() const {
    return window->Edit_Keyword->isEnabled() && window->Button_Search->isEnabled();
  }
  int rows() const { return window->Listbox->row_count(); }

  // Rows 1..n as the catalog's songs "抖音热歌 01".. in order, fully written.
  void expect_keyword_rows(int n) {
    ASSERT_EQ(rows(), n);
    const std::string links = "http://" + library->host() + "/";
    for (int r = 0; r < n; ++r) {
      const ResultList& list = *window->Listbox;
      EXPECT_EQ(list.cell_text(r, 0), Text(std::to_string(r + 1)));
      EXPECT_EQ(list.cell_text(r, 1),
                gbk((std::string(kDefaultKeyword) + " " + two_digits(r + 1)).c_str()))
          << r;
      EXPECT_EQ(list.cell_text(r, 2), gbk("歌手")) << r;
      EXPECT_EQ(list.cell_text(r, 3), "No lyrics that match the song.") << r;  // the catalog's null
      EXPECT_TRUE(list.cell_text(r, 4).str().starts_with(links + "media/"))
          << list.cell_text(r, 4).str();
      EXPECT_TRUE(list.cell_text(r, 5).str().starts_with(links + "cover/"))
          << list.cell_text(r, 5).str();
    }
  }

  static inline ServedLibrary* library = nullptr;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<WindowSearchControls> controls;
  std::unique_ptr<search::SearchCommands> commands;
};

TEST_F(SearchEndToEnd, SearchAndLoadMoreListTenTenAndFourNumberedOneToTwentyFour) {
  bind_search(library->host());
  for (int i = 0; i < 3; ++i) window->Listbox->append_row();  // an earlier list, replaced by page 1

  click(window->Button_Search);
  ASSERT_TRUE(workers_done());
  expect_keyword_rows(10);
  EXPECT_TRUE(window->Load->isEnabled());
  EXPECT_TRUE(inputs_enabled());

  click(window->Load);
  ASSERT_TRUE(workers_done());
  expect_keyword_rows(20);
  EXPECT_TRUE(window->Load->isEnabled());

  click(window->Load);
  ASSERT_TRUE(workers_done());
  expect_keyword_rows(24);
  EXPECT_FALSE(window->Load->isEnabled());
  EXPECT_TRUE(inputs_enabled());

  // A new search starts again at page 1.
  click(window->Button_Search);
  ASSERT_TRUE(workers_done());
  expect_keyword_rows(10);
  EXPECT_TRUE(window->Load->isEnabled());
}

// Whatever the window reads while a page comes in (a double-click plays a
// row, Copy link reads one) is a whole row: all six cells or none.
TEST_F(SearchEndToEnd, RowsReachTheListWhole) {
  bind_search(library->host());
  int looks = 0;
  std::vector<std::string> partial;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    ++looks;
    const ResultList& list = *window->Listbox;
    for (int r = 0; r < list.row_count(); ++r)
      for (int c = 0; c < ResultList::kColumns; ++c)
        if (list.cell_text(r, c).empty())
          partial.push_back(std::to_string(r) + ":" + std::to_string(c));
  });
  look.start(0);  // at every turn of the event loop
  for (int i = 0; i < 3; ++i) {
    click(i == 0 ? window->Button_Search : window->Load);
    ASSERT_TRUE(workers_done());
  }
  look.stop();
  expect_keyword_rows(24);
  EXPECT_GT(looks, 3);
  EXPECT_TRUE(partial.empty()) << partial.size() << " cells seen empty, first " << partial.front();
}

TEST_F(SearchEndToEnd, EnterInTheKeywordBoxBehavesLikeSearch) {
  bind_search(library->host());

  // An empty keyword: the message, and nothing starts.
  window->Edit_Keyword->clear();
  QString said;
  QMessageBox::Icon icon{};
  when_message_box_shows([&](QMessageBox* box) {
    said = box->text();
    icon = box->icon();
    press_button(box, QMessageBox::Ok);
  });
  press_enter();
  EXPECT_EQ(said, "The name of the song can not be empty.");
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(search::running_search_workers(), 0);
  EXPECT_EQ(search::page_number.load(), 0);
  EXPECT_EQ(rows(), 0);

  window->Edit_Keyword->setText(QString::fromUtf8(kDefaultKeyword));
  press_enter();
  ASSERT_TRUE(workers_done());
  expect_keyword_rows(10);
  EXPECT_TRUE(window->Load->isEnabled());

  click(window->Load);
  ASSERT_TRUE(workers_done());
  expect_keyword_rows(20);

  // Other keys start nothing; Enter is a new search from page 1.
  window->Edit_Keyword->setFocus();  // the person typing there
  QTest::keyClick(window->Edit_Keyword, Qt::Key_End);
  QTest::keyClick(window->Edit_Keyword, Qt::Key_Space);
  EXPECT_EQ(search::running_search_workers(), 0);
  QTest::keyClick(window->Edit_Keyword, Qt::Key_Backspace);
  EXPECT_EQ(search::running_search_workers(), 0);
  press_enter();
  ASSERT_TRUE(workers_done());
  expect_keyword_rows(10);
  EXPECT_TRUE(inputs_enabled());
  // The keys go back to the keyword box, not to a platform button that
  // would take the next arrow key.
  EXPECT_EQ(window->focusWidget(), window->Edit_Keyword);
}

TEST_F(SearchEndToEnd, InputsAreLockedWhileTheWorkerWaitsAndComeBackAfter) {
  // A service that holds its answer until the test lets it go.
  search::testing::RecordingServer service;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  service.respond_with([released](const httplib::Request&, httplib::Response& res) {
    released.wait_for(std::chrono::seconds(15));
    res.set_content(search::testing::page_json(1, 10), "application/json");
  });
  bind_search(service.host());
  window->Load->setEnabled(true);  // as after a full page
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  window->Edit_Keyword->setFocus();

  click(window->Button_Search);
  EXPECT_FALSE(window->Edit_Keyword->isEnabled());
  EXPECT_FALSE(window->Button_Search->isEnabled());
  EXPECT_FALSE(window->Load->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.requests().size() == 1; }, kWorkerLimitMs));

  // The window goes on serving events meanwhile, and its locked inputs
  // start no second worker.
  bool served = false;
  QTimer::singleShot(0, [&] { served = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return served; }, kWorkerLimitMs));
  // The keys go where the focus went: a locked box cannot hold it.
  QWidget* focus = QApplication::focusWidget();
  EXPECT_NE(focus, window->Edit_Keyword);
  if (focus != nullptr) QTest::keyClick(focus, Qt::Key_Return);
  click(window->Button_Search);
  click(window->Load);
  QTest::qWait(50);
  EXPECT_EQ(search::running_search_workers(), 1);
  EXPECT_FALSE(inputs_enabled());
  EXPECT_FALSE(window->Load->isEnabled());

  release.set_value();
  ASSERT_TRUE(workers_done());
  EXPECT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(rows(), 10);
  EXPECT_EQ(window->Listbox->cell_text(9, 0), "10");
  EXPECT_TRUE(inputs_enabled());
  EXPECT_TRUE(window->Load->isEnabled());
}

// Each platform button of the window, found by its caption, sends its code.
TEST_F(SearchEndToEnd, EachPlatformButtonSendsItsCode) {
  search::testing::RecordingServer service;
  bind_search(service.host());
  const struct {
    const char* caption;
    const char* type;
  } cases[] = {{"QQ", "qq"},
               {"WangYi", "netease"},
               {"KuGou", "kugou"},
               {"KuWo", "kuwo"},
               {"XiaMi", "xiami"},
               {"5Sing Original", "5singyc"},
               {"5Sing Cover", "5singfc"}};
  const QList<QRadioButton*> buttons = window->findChildren<QRadioButton*>();
  ASSERT_EQ(buttons.size(), 7);
  for (const auto& c : cases) {
    QRadioButton* button = nullptr;
    for (QRadioButton* b : buttons)
      if (b->text() == QString::fromUtf8(c.caption)) button = b;
    ASSERT_NE(button, nullptr) << c.caption;
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->isChecked()) << c.caption;
    click(window->Button_Search);
    ASSERT_TRUE(workers_done());
    const std::string body = service.requests().back().body;
    EXPECT_NE(body.find(std::string("&type=") + c.type + "&page=1"), std::string::npos)
        << c.caption << ": " << body;
  }
}

// A service that fails at every stage against the window showing a first
// page: the person is told what happened, the page stays (rows, page
// number, Load More), the inputs come back with the focus where it was, and
// a Load More that failed asks for the same page again.
TEST_F(SearchEndToEnd, ServiceFaultsKeepThePageAndSayWhatHappened) {
  search::testing::RecordingServer faulty;
  const std::string refused = "127.0.0.1:" + std::to_string(search::testing::refused_port());
  enum class Trigger { search_click, enter, load_more };
  const struct {
    const char* name;
    std::string host;
    std::function<void()> prepare;
    Trigger trigger;
    const char* what;
    std::chrono::milliseconds timeout = kTimeout;
  } cases[] = {
      {"refused", refused, [] {}, Trigger::search_click, "cannot be reached."},
      {"silent", faulty.host(), [&] { faulty.stall(); }, Trigger::enter, "did not answer in time.",
       kSilenceTimeout},
      {"slow body", faulty.host(),
       [&] {
         faulty.respond_with([](const httplib::Request&, httplib::Response& res) {
           res.set_chunked_content_provider(
               "application/json", [](size_t, httplib::DataSink& sink) {
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
                 return sink.write("[", 1);  // false once the client has gone
               });
         });
       },
       Trigger::load_more, "did not answer in time.", kSilenceTimeout},
      {"cap exceeded", faulty.host(),
       [&] {
         faulty.respond_with([](const httplib::Request&, httplib::Response& res) {
           constexpr size_t kBeyondTheCap = (size_t{64} << 20) + 1;
           res.set_content_provider(kBeyondTheCap, "application/json",
                                    [](size_t, size_t length, httplib::DataSink& sink) {
                                      const std::string chunk(std::min<size_t>(length, 1 << 16),
                                                              ' ');
                                      return sink.write(chunk.data(), chunk.size());
                                    });
         });
       },
       Trigger::search_click, "sent an answer that is too large.",
       std::chrono::seconds(15)},  // the client's own: 64 MiB takes a while on a busy machine
      {"page 2 refused", refused, [] {}, Trigger::load_more, "cannot be reached."},
  };
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  for (const auto& c : cases) {
    bind_search(library->host());
    click(window->Button_Search);
    ASSERT_TRUE(workers_done());
    expect_keyword_rows(10);
    window->Edit_Keyword->setFocus();

    bind_search(c.host, c.timeout);
    c.prepare();
    QStringList said;
    QList<QMessageBox::Icon> icons;
    when_message_box_shows([&](QMessageBox* box) {
      said << box->windowTitle() + " " + box->text();
      icons << box->icon();
      press_button(box, QMessageBox::Ok);
    });
    if (c.trigger == Trigger::enter)
      press_enter();
    else
      (c.trigger == Trigger::load_more ? window->Load : window->Button_Search)->click();
    ASSERT_TRUE(workers_done()) << c.name;
    faulty.release();

    const QString expected = QString::fromUtf8("信息： The search service at ") +
                             QString::fromStdString(c.host) + " " + c.what;
    EXPECT_EQ(said.join(" / ").toStdString(), expected.toStdString()) << c.name;
    EXPECT_EQ(icons, QList<QMessageBox::Icon>{QMessageBox::Critical}) << c.name;
    expect_keyword_rows(10);
    EXPECT_EQ(search::page_number.load(), 1) << c.name;
    EXPECT_TRUE(window->Load->isEnabled()) << c.name;
    EXPECT_TRUE(inputs_enabled()) << c.name;
    EXPECT_EQ(window->focusWidget(), window->Edit_Keyword) << c.name;  // not a platform button
  }

  // Load More again, with the service back: page 2 follows page 1.
  bind_search(library->host());
  click(window->Load);
  ASSERT_TRUE(workers_done());
  expect_keyword_rows(20);
  EXPECT_EQ(search::page_number.load(), 2);
}

// An answer with a very large field (a cover given as a data: URL of 2 MB)
// is read whole, and so are the other rows of its page.
TEST_F(SearchEndToEnd, PageWithOneVeryLargeFieldListsEveryRow) {
  search::testing::RecordingServer service;
  std::string page = search::testing::page_json(1, 10);
  const std::string pic = "http:\\/\\/127.0.0.1\\/cover\\/4";
  const std::string data_url = "data:image/png;base64," + std::string(2 << 20, 'A');
  page.replace(page.find(pic), pic.size(), data_url);
  service.respond_with_body(page);
  bind_search(service.host());
  click(window->Button_Search);
  ASSERT_TRUE(workers_done());
  ASSERT_EQ(rows(), 10);
  EXPECT_EQ(window->Listbox->cell_text(3, 5).str(), data_url);
  EXPECT_EQ(window->Listbox->cell_text(9, 2), "Singer 10");
  EXPECT_TRUE(window->Load->isEnabled());
}

}  // namespace
}  // namespace sonvela::app
