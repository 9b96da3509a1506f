#include "player/now_playing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "player/clock_text.h"

using namespace sonvela;
using namespace sonvela::player;

TEST(ClockText, Table) {
  const struct {
    int s;
    const char* text;
  } cases[] = {{0, "00:00"},     {5, "00:05"},  {60, "01:00"},  {83, "01:23"},   {3599, "59:59"},
               {6000, "100:00"}, {-1, "00:-1"}, {-61, "-1:-1"}, {-600, "-10:00"}};
  for (const auto& c : cases) EXPECT_EQ(clock_text(c.s), c.text) << c.s;
}

TEST(SliderArithmetic, SliderAndSeekTables) {
  const std::int64_t L = 8'820'000;  // 50 s of 44.1 kHz 16-bit stereo
  EXPECT_EQ(slider_value(0, L), 0);
  EXPECT_EQ(slider_value(L / 2, L), 500);
  EXPECT_EQ(slider_value(L - 1, L), 999);
  EXPECT_EQ(slider_value(L, L), 1000);
  EXPECT_EQ(slider_value(5, 0), 0);       // infinite
  EXPECT_EQ(slider_value(0, 0), 0);       // undefined
  EXPECT_EQ(slider_value(-1, -1), 1000);  // the engine's failure values on both sides
  EXPECT_EQ(seek_position(500, L), 4'410'000);
  EXPECT_EQ(seek_position(1, 3), 0);
  EXPECT_EQ(seek_position(999, 1001), 999);  // 999.999 truncated
  EXPECT_EQ(seek_position(500, -1), 0);      // -0.5 toward zero
  EXPECT_EQ(whole_seconds(200.5), 200);
  EXPECT_EQ(whole_seconds(-0.5), 0);
  EXPECT_EQ(whole_seconds(1e300), 2147483647);
}

namespace {

constexpr std::int64_t kBytesPerSecond = 44100 * 4;

// A scripted engine: streams of a given length whose position the test moves.
class FakeEngine : public PlaybackEngine {
 public:
  std::map<std::string, double> durations;  // url -> seconds; missing: cannot open
  struct Stream {
    std::int64_t length = 0, position = 0;
    std::uint32_t active = 0;
  };
  std::map<std::uint32_t, Stream> streams;
  std::vector<std::string> calls;
  std::uint32_t next = 1;

  std::uint32_t open_url(const Text& url) override {
    calls.push_back("open " + url.str());
    auto it = durations.find(url.str());
    if (it == durations.end()) return 0;
    streams[next] = {static_cast<std::int64_t>(it->second * kBytesPerSecond), 0, 0};
    return next++;
  }
  int play(std::uint32_t h, bool restart) override {
    calls.push_back(std::string("play ") + std::to_string(h) + (restart ? " restart" : " resume"));
    if (!streams.count(h)) return 0;
    if (restart) streams[h].position = 0;
    streams[h].active = 1;
    return 1;
  }
  int pause(std::uint32_t h) override {
    calls.push_back("pause " + std::to_string(h));
    if (!streams.count(h)) return 0;
    streams[h].active = 3;
    return 1;
  }
  int stop(std::uint32_t h) override { return streams.count(h) ? (streams[h].active = 0, 1) : 0; }
  int stream_free(std::uint32_t h) override {
    if (h != 0) calls.push_back("free " + std::to_string(h));
    return static_cast<int>(streams.erase(h));
  }
  std::uint32_t is_active(std::uint32_t h) override {
    return streams.count(h) ? streams[h].active : 0;
  }
  std::int64_t get_position(std::uint32_t h) override {
    return streams.count(h) ? streams[h].position : -1;
  }
  int set_position(std::uint32_t h, std::int64_t p) override {
    calls.push_back("seek " + std::to_string(h) + " " + std::to_string(p));
    if (!streams.count(h)) return 0;
    streams[h].position = p;
    return 1;
  }
  std::int64_t get_length(std::uint32_t h) override {
    return streams.count(h) ? streams[h].length : -1;
  }
  double bytes_to_seconds(std::uint32_t h, std::int64_t p) override {
    if (!streams.count(h) || p < 0) return -1;
    return static_cast<double>(p) / kBytesPerSecond;
  }
  int opens() const {
    return static_cast<int>(std::count_if(
        calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("open", 0) == 0; }));
  }
};

// Background work that runs only when the test says, in the order it says.
class ScriptedWork : public BackgroundWork {
 public:
  struct Job {
    std::function<void()> work, then;
  };
  std::deque<Job> jobs;

  void run(std::function<void()> work, std::function<void()> then) override {
    jobs.push_back({std::move(work), std::move(then)});
  }
  // Runs job `index` of those waiting, work and then.
  void finish(std::size_t index) {
    Job job = std::move(jobs.at(index));
    jobs.erase(jobs.begin() + static_cast<long>(index));
    job.work();
    job.then();
  }
  // Runs everything, also what the finished jobs start.
  void finish_all() {
    while (!jobs.empty()) finish(0);
  }
};

class FakePanel : public NowPlayingPanel {
 public:
  std::vector<std::vector<std::string>> rows;
  int selection = -1;
  int clears = 0;
  std::string song = "Music Name", lyric = kNoLyricsText, time = "00:00 | 00:00";
  std::string play = ">";
  int font = 22, h = 1, v = 1, bar = 0, period = 0;
  Bytes picture;
  std::vector<std::string> browsed;
  std::vector<std::string> effects;  // song, picture and play look, in the order set

  int selected_row() override { return selection; }
  void select_row(int r) override { selection = r >= 0 && r < row_count() ? r : -1; }
  int row_count() override { return static_cast<int>(rows.size()); }
  Text cell(int r, int c) override {
    if (r < 0 || r >= row_count() || c >= static_cast<int>(rows[r].size())) return {};
    return Text(rows[r][c]);
  }
  int list_clears() override { return clears; }
  void set_song_name(const Text& t) override {
    song = t.str();
    effects.push_back("song " + song);
  }
  void set_lyric_caption(const Text& t) override { lyric = t.str(); }
  void set_time_caption(const Text& t) override { time = t.str(); }
  void set_picture(const Bytes& b) override {
    picture = b;
    effects.push_back("picture " + std::string(b.begin(), b.end()));
  }
  Text play_caption() override { return Text(play); }
  void set_play_look(const Text& c, int f, int hh, int vv) override {
    play = c.str();
    font = f;
    h = hh;
    v = vv;
    effects.push_back("look " + play);
  }
  int bar_position() override { return bar; }
  void set_bar_position(int p) override { bar = p < 0 ? 0 : (p > 1000 ? 1000 : p); }
  void set_timer_period(int ms) override { period = ms; }
  void open_in_browser(const Text& url) override { browsed.push_back(url.str()); }

  void add_row(const std::string& title, const std::string& url, const std::string& lrc = "") {
    rows.push_back(
        {std::to_string(rows.size() + 1), title, "singer", lrc, url, "http://pic/" + title});
  }
  // What a new search does: the list emptied, then filled again.
  void replace_rows(const std::vector<std::pair<std::string, std::string>>& title_and_url) {
    rows.clear();
    selection = -1;
    ++clears;
    for (const auto& [title, url] : title_and_url) add_row(title, url);
  }
};

class NowPlaying : public ::testing::Test {
 protected:
  PlayerState state;
  FakeEngine engine;
  FakePanel panel;
  std::vector<std::string> covers_fetched;
  NowPlayingController controller{state,
                                  panel,
                                  engine,
                                  work,
                                  [this](const Text& url) {
                                    covers_fetched.push_back(url.str());
                                    return Bytes{'P', 'N', 'G'};
                                  },
                                  "http://127.0.0.1:8531/"};
  ScriptedWork work;

  void double_click(int row) {
    panel.selection = row;
    controller.handle_list_double_click();
    work.finish_all();
  }
  void tick() {
    controller.now_playing_tick();
    work.finish_all();
  }
  void advance_to(double seconds) {
    engine.streams[state.stream_handle].position =
        static_cast<std::int64_t>(seconds * kBytesPerSecond);
  }
};

}  // namespace

TEST_F(NowPlaying, DoubleClickPlaysTheSelectedRow) {
  engine.durations["http://m/1"] = 10;
  panel.add_row("One", "http://m/1", "[00:01.00]first\r\n[00:03.00]third\r\n");
  controller.handle_list_double_click();  // nothing selected: nothing happens
  EXPECT_TRUE(engine.calls.empty());
  EXPECT_TRUE(work.jobs.empty());

  double_click(0);
  EXPECT_EQ(panel.song, "One - singer");
  EXPECT_EQ(covers_fetched, std::vector<std::string>{"http://pic/One"});
  EXPECT_EQ(panel.picture, (Bytes{'P', 'N', 'G'}));
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"open http://m/1", "play 1 restart"}));
  EXPECT_EQ(panel.period, 100);
  EXPECT_EQ(panel.lyric, "");
  EXPECT_EQ((std::tuple(panel.play, panel.font, panel.h, panel.v)),
            std::tuple(std::string("||"), 14, 2, 2));

  // The clock, the slider and the lyric line follow the position.
  advance_to(1.2);
  tick();
  EXPECT_EQ(panel.time, "00:01 | 00:10");
  EXPECT_EQ(panel.bar, 120);
  EXPECT_EQ(panel.lyric, "first\r\n");
  advance_to(2.5);
  tick();
  EXPECT_EQ(panel.lyric, "first\r\n");  // no line at 00:02: the last one stays
  advance_to(3.0);
  tick();
  EXPECT_EQ(panel.lyric, "third\r\n");
}

// The open runs as background work: the handler returns at once with the
// title shown; cover and stream arrive in either order, and the window shows
// them in one order: title, cover, then the play look.
TEST_F(NowPlaying, OpeningKeepsItsOrderWhicheverResultComesFirst) {
  engine.durations["http://m/1"] = 10;
  panel.add_row("One", "http://m/1");
  for (const bool stream_first : {false, true}) {
    panel.effects.clear();
    panel.selection = 0;
    controller.handle_list_double_click();
    EXPECT_EQ(panel.effects, (std::vector<std::string>{"look >", "song One - singer"}));
    EXPECT_EQ(panel.period, 0);     // no clock while it opens
    controller.now_playing_tick();  // a tick meanwhile neither ends nor steps
    EXPECT_EQ(state.current_row, 0);
    ASSERT_GE(work.jobs.size(), 2u);  // the cover, then the stream, last
    work.finish(work.jobs.size() - (stream_first ? 1 : 2));
    EXPECT_EQ(panel.effects.size(), stream_first ? 2u : 3u);
    work.finish_all();
    EXPECT_EQ(panel.effects,
              (std::vector<std::string>{"look >", "song One - singer", "picture PNG", "look ||"}))
        << stream_first;
    EXPECT_EQ(panel.period, 100);
    EXPECT_NE(state.stream_handle, 0u);
  }
}

// A double-click, a play click or the end of a track while a row opens
// supersedes that open: its cover and stream are dropped, its stream freed.
TEST_F(NowPlaying, ANewerStartSupersedesAnOpenUnderWay) {
  engine.durations = {{"http://m/slow", 30}, {"http://m/2", 30}};
  const struct {
    const char* name;
    std::function<void(NowPlayingController&, FakePanel&)> supersede;
    const char* plays;
  } cases[] = {
      {"double-click",
       [](NowPlayingController& c, FakePanel& p) {
         p.selection = 1;
         c.handle_list_double_click();
       },
       "Two - singer"},
      {"play click",
       [](NowPlayingController& c, FakePanel& p) {
         p.selection = 1;
         c.handle_play_label_click();
       },
       "Two - singer"},
      {"next row", [](NowPlayingController& c, FakePanel&) { c.next_row(); }, "Two - singer"},
  };
  for (const auto& c : cases) {
    for (const bool older_first : {false, true}) {
      panel.rows.clear();
      panel.add_row("Slow", "http://m/slow");
      panel.add_row("Two", "http://m/2");
      panel.selection = 0;
      controller.handle_list_double_click();
      c.supersede(controller, panel);
      panel.effects.clear();
      // The jobs end with the older open's cover and stream, then the newer's.
      ASSERT_GE(work.jobs.size(), 4u);
      if (older_first) {
        work.finish(work.jobs.size() - 4);
        work.finish(work.jobs.size() - 3);
        EXPECT_TRUE(panel.effects.empty()) << c.name;  // the old cover never shows
        EXPECT_EQ(state.stream_handle, 0u) << c.name;
      } else {
        work.finish(work.jobs.size() - 1);  // the newer stream, then its cover
        work.finish(work.jobs.size() - 1);
        EXPECT_EQ(panel.effects, (std::vector<std::string>{"picture PNG", "look ||"})) << c.name;
      }
      work.finish_all();
      EXPECT_EQ(panel.song, c.plays) << c.name;
      EXPECT_EQ(panel.play, "||") << c.name;
      EXPECT_EQ(panel.effects, (std::vector<std::string>{"picture PNG", "look ||"})) << c.name;
      EXPECT_EQ(engine.streams.size(), 1u) << c.name;  // the old stream was freed
      EXPECT_EQ(engine.streams.count(state.stream_handle), 1u) << c.name;
    }
  }
}

TEST_F(NowPlaying, PauseDuringAnOpenDropsIt) {
  engine.durations = {{"http://m/1", 30}};
  panel.add_row("One", "http://m/1");
  panel.selection = 0;
  controller.handle_list_double_click();
  controller.pause();
  work.finish_all();
  EXPECT_EQ(panel.play, ">");
  EXPECT_EQ(panel.period, 0);
  EXPECT_EQ(state.stream_handle, 0u);
  EXPECT_TRUE(engine.streams.empty());
}

TEST_F(NowPlaying, EndOfLastRowWrapsToTheFirst) {
  engine.durations = {{"http://m/1", 4}, {"http://m/2", 200.5}};
  panel.add_row("One", "http://m/1");
  panel.add_row("Two", "http://m/2");
  double_click(1);
  tick();
  EXPECT_EQ(panel.time, "00:00 | 03:20");
  advance_to(199.9);
  tick();
  EXPECT_EQ(state.current_row, 1);
  advance_to(200.0);  // whole seconds reach the total: the track has ended
  tick();
  EXPECT_EQ(state.current_row, 0);
  EXPECT_EQ(panel.selection, 0);
  EXPECT_EQ(panel.song, "One - singer");
  EXPECT_EQ(panel.play, "||");
  EXPECT_EQ(panel.time, "00:00 | 00:00");
  EXPECT_EQ(engine.calls.back(), "play 2 restart");
  EXPECT_EQ(engine.streams.count(1), 0u);  // the ended one was freed
}

TEST_F(NowPlaying, DeadLinksSayTheyCannotBePlayedAndAFullFailedRoundStops) {
  engine.durations = {{"http://m/ok", 5}};
  panel.add_row("A", "http://m/dead1");
  panel.add_row("B", "http://m/dead2");
  panel.add_row("C", "http://m/ok");
  double_click(0);
  EXPECT_EQ(state.stream_handle, 0u);
  // It never looks as if it plays, and says why.
  EXPECT_EQ(panel.play, ">");
  EXPECT_EQ(panel.lyric, "This song cannot be played.");
  EXPECT_EQ(panel.period, 100);  // the next tick steps on
  tick();
  EXPECT_EQ(state.current_row, 1);
  tick();
  EXPECT_EQ(state.current_row, 2);
  EXPECT_NE(state.stream_handle, 0u);
  EXPECT_EQ(panel.play, "||");

  // With no playable row at all, one round is tried and then it stops.
  engine.durations.clear();
  double_click(0);
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(engine.opens(), 3 /* first round */ + 3);
  EXPECT_EQ(panel.play, ">");
  EXPECT_EQ(panel.period, 0);
  EXPECT_EQ(panel.selection, 2);
  EXPECT_EQ(panel.lyric, "This song cannot be played.");
}

// A new search while dead rows are stepped through: the round starts again,
// so the new rows are tried too.
TEST_F(NowPlaying, RoundCounterStartsAgainWhenTheListIsReplaced) {
  panel.add_row("A", "http://m/dead1");
  panel.add_row("B", "http://m/dead2");
  panel.add_row("C", "http://m/dead3");
  double_click(0);
  tick();
  tick();  // C fails too: a full round of three, the next tick would stop
  ASSERT_EQ(panel.song, "C - singer");
  panel.replace_rows({{"X", "http://m/dead4"}, {"Y", "http://m/ok"}});
  engine.durations = {{"http://m/ok", 5}};
  tick();
  EXPECT_EQ(panel.song, "X - singer");
  tick();
  EXPECT_EQ(panel.song, "Y - singer");
  EXPECT_EQ(panel.play, "||");
  EXPECT_NE(state.stream_handle, 0u);
}

// The track keeps playing after a new search; where it ends, the next row of
// the new list plays when there is one, the first row when the old place lies
// past the end, and an empty list stops with the stopped look.
TEST_F(NowPlaying, EndOfTrackAfterTheListWasReplaced) {
  const struct {
    std::vector<std::pair<std::string, std::string>> new_rows;
    int next_row;  // -1: stops
  } cases[] = {
      {{{"N1", "http://m/n1"}, {"N2", "http://m/n2"}, {"N3", "http://m/n3"}, {"N4", "http://m/n4"}},
       3},
      {{{"N1", "http://m/n1"}, {"N2", "http://m/n2"}}, 0},
      {{}, -1},
  };
  for (const auto& c : cases) {
    engine.durations = {{"http://m/3", 4},
                        {"http://m/n1", 4},
                        {"http://m/n2", 4},
                        {"http://m/n3", 4},
                        {"http://m/n4", 4}};
    panel.replace_rows({{"R1", "http://m/1"}, {"R2", "http://m/2"}, {"R3", "http://m/3"}});
    double_click(2);
    const std::uint32_t ended = state.stream_handle;
    panel.replace_rows(c.new_rows);
    panel.effects.clear();
    advance_to(4);
    tick();
    EXPECT_EQ(engine.streams.count(ended), 0u);
    if (c.next_row < 0) {
      EXPECT_TRUE(panel.effects == std::vector<std::string>{"look >"});  // no title " - "
      EXPECT_EQ(panel.play, ">");
      EXPECT_EQ(panel.period, 0);
      EXPECT_EQ(panel.time, "00:00 | 00:00");
      EXPECT_EQ(state.stream_handle, 0u);
      EXPECT_TRUE(work.jobs.empty());
      // Nothing is loaded any more: the play button opens the home page.
      controller.handle_play_label_click();
      EXPECT_EQ(panel.browsed.size(), 1u);
    } else {
      EXPECT_EQ(state.current_row, c.next_row);
      EXPECT_EQ(panel.selection, c.next_row);
      EXPECT_EQ(panel.song, c.new_rows[c.next_row].first + " - singer");
      EXPECT_EQ(panel.play, "||");
    }
  }
}

// The list cleared or replaced by a new search: the play button and the
// slider still act on the track that plays.
TEST_F(NowPlaying, PauseAndSeekAfterANewSearch) {
  for (const bool emptied : {true, false}) {
    engine.durations = {{"http://m/1", 50}, {"http://m/new", 30}};
    panel.replace_rows({{"One", "http://m/1"}});
    double_click(0);
    const std::uint32_t stream = state.stream_handle;
    advance_to(7);
    panel.replace_rows(
        emptied ? std::vector<std::pair<std::string, std::string>>{}
                : std::vector<std::pair<std::string, std::string>>{{"New", "http://m/new"}});

    controller.handle_play_label_click();
    EXPECT_EQ(engine.calls.back(), "pause " + std::to_string(stream));
    EXPECT_EQ(panel.play, ">");
    controller.handle_play_label_click();
    EXPECT_EQ(engine.calls.back(), "play " + std::to_string(stream) + " resume");
    EXPECT_EQ(panel.play, "||");
    EXPECT_TRUE(panel.browsed.empty());

    panel.bar = 500;  // 25 s of 50
    controller.handle_bar_change();
    EXPECT_EQ(engine.calls.back(), "seek " + std::to_string(stream) + " 4410000");
    EXPECT_EQ(panel.time, "00:25 | 00:50");
    EXPECT_EQ(state.stream_handle, stream);
    EXPECT_EQ(panel.song, "One - singer");
  }
}

// A stream the engine stopped short of its end (its server went away under
// a seek) counts as ended: the clock does not stand still, the next row plays.
TEST_F(NowPlaying, AStreamStoppedBeforeItsEndMovesOn) {
  engine.durations = {{"http://m/1", 50}, {"http://m/2", 50}};
  panel.add_row("One", "http://m/1");
  panel.add_row("Two", "http://m/2");
  double_click(0);
  advance_to(20);
  engine.streams[state.stream_handle].active = 0;
  tick();
  EXPECT_EQ(state.current_row, 1);
  EXPECT_EQ(panel.song, "Two - singer");
  EXPECT_EQ(panel.play, "||");
}

TEST_F(NowPlaying, EmptyListOpensNothing) {
  state.current_row = 5;  // left over from an earlier, longer list
  tick();
  tick();
  EXPECT_TRUE(engine.calls.empty());
  EXPECT_EQ(panel.song, "Music Name");
  EXPECT_EQ(panel.play, ">");
}

TEST_F(NowPlaying, PauseAndResumeTheSameStreamEvenAfterAnotherSelection) {
  engine.durations = {{"http://m/1", 30}, {"http://m/2", 30}};
  panel.add_row("One", "http://m/1");
  panel.add_row("Two", "http://m/2");
  panel.selection = 0;
  controller.handle_play_label_click();  // stopped look, nothing loaded: plays the row
  work.finish_all();
  EXPECT_EQ(state.stream_handle, 1u);
  advance_to(7);
  controller.handle_play_label_click();
  EXPECT_EQ(panel.play, ">");
  EXPECT_EQ(panel.period, 0);
  EXPECT_EQ(engine.is_active(1), 3u);
  panel.selection = 1;
  controller.handle_play_label_click();
  EXPECT_EQ(engine.calls.back(), "play 1 resume");
  EXPECT_EQ(engine.get_position(1), 7 * kBytesPerSecond);
  EXPECT_EQ(panel.period, 100);
  EXPECT_EQ(panel.play, "||");
}

TEST_F(NowPlaying, NoSelection) {
  controller.handle_play_label_click();
  EXPECT_EQ(panel.browsed, std::vector<std::string>{"http://127.0.0.1:8531/"});
  panel.bar = 300;
  controller.handle_bar_change();
  EXPECT_EQ(panel.bar, 0);
  EXPECT_TRUE(engine.calls.empty());
}

TEST_F(NowPlaying, SliderSeeksAndTicksAtOnce) {
  engine.durations = {{"http://m/1", 50}};
  panel.add_row("One", "http://m/1");
  double_click(0);
  panel.bar = 500;
  controller.handle_bar_change();
  // Half of 50 s of 44.1 kHz 16-bit stereo.
  EXPECT_EQ(engine.calls.back(), "seek 1 4410000");
  EXPECT_EQ(panel.time, "00:25 | 00:50");
  EXPECT_EQ(panel.bar, 500);
}

TEST_F(NowPlaying, LyricCaptionRules) {
  const struct {
    const char* lyrics;
    const char* caption;
  } cases[] = {
      {"", "No lyrics that match the song."},
      {"No lyrics that match the song.", "No lyrics that match the song."},
      {"00:00] words without tags", "The current lyrics do not support rolling."},
      {"plain words", "The current lyrics do not support rolling."},
  };
  engine.durations = {{"http://m/1", 30}};
  for (const auto& c : cases) {
    panel.rows.clear();
    panel.add_row("One", "http://m/1", c.lyrics);
    double_click(0);
    for (int i = 0; i < 3; ++i) {
      tick();
      EXPECT_EQ(panel.lyric, c.caption) << c.lyrics;
    }
  }
}
