// The search commands and worker against a loopback service: what goes on
// the wire, and what reaches the list and the inputs.
#include <gtest/gtest.h>

#include "search/result_extraction.h"
#include "search/search_commands.h"
#include "search_fixtures.h"

using namespace sonvela;
using namespace sonvela::search;
using namespace sonvela::search::testing;

namespace {

// Every phase of a test's request: ample for an answer on a busy machine;
// requests meant to meet silence get the short one, so a test waits only
// that long.
constexpr std::chrono::milliseconds kTestTimeout{5000};
constexpr std::chrono::milliseconds kSilenceTimeout{300};

class SearchWorker : public ::testing::Test {
 protected:
  void SetUp() override { page_number = 0; }
  void run(void (SearchCommands::*handler)()) { run_with(commands, handler); }
  void run_with(SearchCommands& with, void (SearchCommands::*handler)()) {
    (with.*handler)();
    ASSERT_TRUE(wait_for_search_workers(20000));
  }
  std::string body(std::size_t i) { return server.requests().at(i).body; }

  RecordingServer server;
  RecordingControls controls;
  SearchCommands commands{controls, SearchSettings{Text(server.host()), kTestTimeout}};
  SearchCommands impatient{controls, SearchSettings{Text(server.host()), kSilenceTimeout}};
};

}  // namespace

TEST_F(SearchWorker, DefaultKeywordPostsTheFormWithTheTemplate) {
  run(&SearchCommands::handle_search_click);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/music/so/");
  EXPECT_EQ(r.body, "input=%E6%8A%96%E9%9F%B3%E7%83%AD%E6%AD%8C&filter=name&type=qq&page=1");
  EXPECT_EQ(r.headers.at("Content-Length"),
            std::to_string(r.body.size()));  // the real length, not 42
  EXPECT_EQ(r.headers.at("Host"), server.host());
  EXPECT_EQ(r.headers.at("Origin"), "http://" + server.host());
  EXPECT_EQ(r.headers.at("Referer"), "http://" + server.host() + "/music/so/");
  EXPECT_EQ(r.headers.at("X-Requested-With"), "XMLHttpRequest");
  EXPECT_EQ(r.headers.at("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
  EXPECT_EQ(r.headers.at("Accept-Language"), "zh-CN,zh;q=0.8");
}

TEST_F(SearchWorker, KeysPlatformsKeywordsAndPages) {
  commands.handle_keyword_key(65);  // "A": nothing starts
  EXPECT_EQ(running_search_workers(), 0);
  commands.handle_keyword_key(kEnterKey);
  ASSERT_TRUE(wait_for_search_workers(20000));
  controls.checked = Platform::FiveSingCover;
  controls.keyword = "a b/c";
  run(&SearchCommands::handle_load_more_click);
  controls.checked = Platform::WangYi;
  run(&SearchCommands::handle_load_more_click);
  controls.keyword = "";
  run(&SearchCommands::handle_load_more_click);  // an empty box on Load More: no message
  controls.keyword = "x";
  run(&SearchCommands::handle_search_click);
  ASSERT_EQ(server.requests().size(), 5u);
  EXPECT_EQ(body(0), "input=%E6%8A%96%E9%9F%B3%E7%83%AD%E6%AD%8C&filter=name&type=qq&page=1");
  EXPECT_EQ(body(1), "input=a%20b%2Fc&filter=name&type=5singfc&page=2");
  EXPECT_EQ(body(2), "input=a%20b%2Fc&filter=name&type=netease&page=3");
  EXPECT_EQ(body(3), "input=&filter=name&type=netease&page=4");
  EXPECT_EQ(body(4), "input=x&filter=name&type=netease&page=1");
  EXPECT_TRUE(controls.messages.empty());
}

TEST_F(SearchWorker, EachPlatformSendsItsCode) {
  const struct {
    Platform platform;
    const char* type;
  } cases[] = {{Platform::QQ, "qq"},
               {Platform::WangYi, "netease"},
               {Platform::KuGou, "kugou"},
               {Platform::KuWo, "kuwo"},
               {Platform::XiaMi, "xiami"},
               {Platform::FiveSingOriginal, "5singyc"},
               {Platform::FiveSingCover, "5singfc"}};
  controls.keyword = "k";
  for (const auto& c : cases) {
    controls.checked = c.platform;
    run(&SearchCommands::handle_search_click);
    EXPECT_EQ(body(server.requests().size() - 1),
              std::string("input=k&filter=name&type=") + c.type + "&page=1");
  }
}

TEST_F(SearchWorker, EmptyKeywordIsRefused) {
  page_number = 7;
  controls.keyword = "";
  commands.handle_search_click();
  commands.handle_keyword_key(kEnterKey);
  EXPECT_EQ(controls.messages,
            std::vector<std::string>(2, "16 The name of the song can not be empty."));
  EXPECT_EQ(page_number, 7);
  EXPECT_EQ(running_search_workers(), 0);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(SearchWorker, PagesFillTheListAndDecideLoadMore) {
  server.respond_with_body(page_json(1, 10));
  run(&SearchCommands::handle_search_click);
  ASSERT_EQ(controls.rows.size(), 10u);
  EXPECT_EQ(controls.rows[0],
            (std::vector<std::string>{"1",
                                      "Song \xB6\xB6"
                                      "1",
                                      "Singer 1", "[00:01.00]la\r\n", "http://127.0.0.1/media/1",
                                      "http://127.0.0.1/cover/1"}));
  EXPECT_TRUE(controls.load_enabled);
  server.respond_with_body(page_json(11, 10));
  run(&SearchCommands::handle_load_more_click);
  EXPECT_TRUE(controls.load_enabled);
  server.respond_with_body(page_json(21, 4));
  run(&SearchCommands::handle_load_more_click);
  ASSERT_EQ(controls.rows.size(), 24u);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(controls.rows[i][0], std::to_string(i + 1));
  EXPECT_EQ(controls.rows[23][2], "Singer 24");
  EXPECT_FALSE(controls.load_enabled);
  EXPECT_TRUE(controls.keyword_enabled);
  EXPECT_TRUE(controls.search_enabled);

  // Page 2 with no match leaves the list; page 1 with no match empties it.
  server.respond_with_body("<html>changed layout</html>");
  run(&SearchCommands::handle_load_more_click);
  EXPECT_EQ(controls.rows.size(), 24u);
  run(&SearchCommands::handle_search_click);
  EXPECT_TRUE(controls.rows.empty());
  EXPECT_FALSE(controls.load_enabled);
}

TEST_F(SearchWorker, ResultShapesTable) {
  const struct {
    std::string response;
    std::size_t rows;
    bool load;
  } cases[] = {
      {page_json(1, 11), 11, false},
      // null lyrics in any case become the no-lyrics text
      {"[" + result_json(1, "null") + "," + result_json(2, "NULL") + "," + result_json(3, "Null") +
           "]",
       3, false},
      // keys in capitals still match; several results on one line
      {R"([{"TITLE":"a","AUTHOR":"b","LRC":"c","URL":"d","PIC":"e"},{"title":"f","author":"g","lrc":"h","url":"i","pic":"j"}])",
       2, false},
      // a raw line break inside a field does not match; a null picture closing the object neither
      {"[{\"title\":\"a\nb\",\"author\":\"b\",\"lrc\":\"c\",\"url\":\"d\",\"pic\":\"e\"}," +
           std::string(R"({"title":"x","author":"y","lrc":"z","url":"u","pic":null}])"),
       0, false},
  };
  for (const auto& c : cases) {
    server.respond_with_body(c.response);
    run(&SearchCommands::handle_search_click);
    EXPECT_EQ(controls.rows.size(), c.rows) << c.response;
    EXPECT_EQ(controls.load_enabled, c.load) << c.response;
  }
  server.respond_with_body("[" + result_json(1, "null") + "]");
  run(&SearchCommands::handle_search_click);
  ASSERT_EQ(controls.rows.size(), 1u);
  EXPECT_EQ(controls.rows[0][3], kNoLyricsText);
}

// An answer, however poor, is read as usual: no message.
TEST_F(SearchWorker, ErrorPagesAndCutTextAreReadAsUsual) {
  const std::vector<std::function<void(const httplib::Request&, httplib::Response&)>> answers = {
      [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("<html><body>Internal error</body></html>", "text/html");
      },
      // a zero byte in the middle: only the results before it count
      [](const httplib::Request&, httplib::Response& res) {
        std::string body = page_json(1, 3);
        body.insert(body.find(",{\"id\":\"3\""), std::string(1, '\0'));
        res.set_content(body, "application/json");
      },
  };
  const std::size_t expected_rows[] = {0, 2};
  for (std::size_t i = 0; i < answers.size(); ++i) {
    server.respond_with_body(page_json(1, 10));
    run(&SearchCommands::handle_search_click);
    server.respond_with(answers[i]);
    run(&SearchCommands::handle_search_click);
    EXPECT_EQ(controls.rows.size(), expected_rows[i]) << i;
    EXPECT_FALSE(controls.load_enabled);
    EXPECT_TRUE(controls.keyword_enabled && controls.search_enabled);
  }
  EXPECT_TRUE(controls.messages.empty());
}

// No answer at all: the page shown stays (rows, page number, Load More), the
// inputs come back and the person is told; Load More again retries.
TEST_F(SearchWorker, NoAnswerKeepsTheShownPageAndSaysWhy) {
  const std::string refused_host = "127.0.0.1:" + std::to_string(refused_port());
  SearchCommands refused{controls, SearchSettings{Text(refused_host), kTestTimeout}};
  const struct {
    const char* name;
    SearchCommands* commands;
    void (SearchCommands::*handler)();
    bool stall;
    std::string message;
  } cases[] = {
      {"refused search", &refused, &SearchCommands::handle_search_click, false,
       "16 The search service at " + refused_host + " cannot be reached."},
      {"refused load more", &refused, &SearchCommands::handle_load_more_click, false,
       "16 The search service at " + refused_host + " cannot be reached."},
      {"silent search", &impatient, &SearchCommands::handle_search_click, true,
       "16 The search service at " + server.host() + " did not answer in time."},
      {"silent load more", &impatient, &SearchCommands::handle_load_more_click, true,
       "16 The search service at " + server.host() + " did not answer in time."},
  };
  for (const auto& c : cases) {
    server.respond_with_body(page_json(1, 10));
    run(&SearchCommands::handle_search_click);
    ASSERT_EQ(controls.rows.size(), 10u);
    controls.messages.clear();
    if (c.stall) server.stall();
    (c.commands->*c.handler)();
    ASSERT_TRUE(wait_for_search_workers(20000));
    server.release();
    EXPECT_EQ(controls.messages, std::vector<std::string>{c.message}) << c.name;
    EXPECT_EQ(controls.rows.size(), 10u) << c.name;
    EXPECT_EQ(controls.rows[9][2], "Singer 10") << c.name;
    EXPECT_EQ(page_number, 1) << c.name;
    EXPECT_TRUE(controls.load_enabled) << c.name;
    EXPECT_TRUE(controls.keyword_enabled && controls.search_enabled) << c.name;
    EXPECT_EQ(controls.log.back(), "restore focus") << c.name;
  }

  // A new search that fails before any page was shown leaves Load More off.
  page_number = 0;
  controls.rows.clear();
  controls.load_enabled = false;
  run_with(refused, &SearchCommands::handle_search_click);
  EXPECT_EQ(page_number, 0);
  EXPECT_FALSE(controls.load_enabled);

  // Load More after a failed one asks for the same page again.
  server.respond_with_body(page_json(1, 10));
  run(&SearchCommands::handle_search_click);
  run_with(refused, &SearchCommands::handle_load_more_click);
  server.respond_with_body(page_json(11, 10));
  run(&SearchCommands::handle_load_more_click);
  EXPECT_EQ(body(server.requests().size() - 1),
            "input=%E6%8A%96%E9%9F%B3%E7%83%AD%E6%AD%8C&filter=name&type=qq&page=2");
  ASSERT_EQ(controls.rows.size(), 20u);
  EXPECT_EQ(controls.rows[19][0], "20");
  EXPECT_EQ(page_number, 2);
}

TEST_F(SearchWorker, InputsAreLockedBeforeTheWorkerAndUnlockedInOrder) {
  server.respond_with_body(page_json(1, 10));
  run(&SearchCommands::handle_search_click);
  const std::vector<std::string> expected = {
      "read keyword",    "save focus",     "disable keyword", "disable search",
      "disable load",                                                   // the handler
      "disable keyword", "disable search", "read keyword",    "clear",  // the worker
      "enable load",     "enable keyword", "enable search",   "restore focus"};
  EXPECT_EQ(controls.log, expected);
}
