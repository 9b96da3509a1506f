// The desktop's media controls end to end: the real window with the
// routines the client binds behind it, the carried engine on the no-sound
// device, sonvela-catalog in this process serving short songs, and the
// media controls on a D-Bus session bus of the test's own. Requests come
// from playerctl and from a second connection on that bus; what they do is
// read off the window. Also the keys that play without a mouse.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/client_parts.h"
#include "app/main_window.h"
#include "app/mpris_service.h"
#include "app/play_label.h"
#include "app/qt_text.h"
#include "app/result_list.h"
#include "app/step_slider.h"
#include "app/window_search_controls.h"
#include "app/window_timer.h"
#include "catalog/fixture_files.h"
#include "event_wait.h"
#include "player/now_playing.h"
#include "player/player_engine.h"
#include "private_bus.h"
#include "qt_test_support.h"
#include "search/search_commands.h"
#include "served_library.h"
#include "support/media_fixtures.h"

namespace sonvela::app {

namespace {

using namespace testing;
player::PlayerState& state() { return player_state(); }
player::PlayerEngine& engine() { return *player_state().player; }

constexpr int kLimitMs = 15000;  // only ends a hung test
constexpr unsigned kCoverColour = 0x2080D0;
constexpr std::int64_t kSecondUs = 1000000;

Text gbk(const std::string& utf8) { return to_text(QString::fromUtf8(utf8.c_str())); }

struct SongRow {
  const char* file;
  const char* title;
  const char* singer;
  double seconds;
};
const SongRow kSongs[] = {
    {"a/01.mp3", "抖音热歌 01", "歌手甲", 5.0},
    {"b/02.mp3", "抖音热歌 02", "歌手乙", 4.0},
    {"b/03.mp3", "抖音热歌 03", "歌手丙", 4.0},
    {"b/04.mp3", "抖音热歌 04", "歌手丁", 4.0},
};
constexpr int kRows = 4;

std::string cover_png() { return solid_png(kCoverColour); }

void make_songs(const std::string& root) {
  std::filesystem::create_directories(root + "/a");
  std::filesystem::create_directories(root + "/b");
  for (const SongRow& song : kSongs) {
    if (!write_tone_mp3(root + "/" + song.file, song.title, song.singer, song.seconds))
      throw std::runtime_error("ffmpeg could not make " + std::string(song.file));
  }
  catalog::testing::write_file(root + "/a/cover.png", cover_png());
}

// The signals the service sends, as another program on the bus sees them.
class BusSignals : public QObject {
  Q_OBJECT

 public:
  explicit BusSignals(QDBusConnection bus) : bus_(std::move(bus)) {
    bus_.connect(QString(), kMprisObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("PropertiesChanged"), this,
                 SLOT(on_properties_changed(QString, QVariantMap, QStringList)));
    bus_.connect(QString(), kMprisObjectPath, kMprisPlayerInterface, QStringLiteral("Seeked"), this,
                 SLOT(on_seeked(qlonglong)));
  }

  std::vector<QVariantMap> changes;  // the player interface's
  std::vector<qlonglong> seeks;

  // The last announced value of `name`; invalid when never announced.
  QVariant last(const QString& name) const {
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
      if (it->contains(name)) return it->value(name);
    return {};
  }
  bool announced(const QString& name) const { return last(name).isValid(); }
  void clear() {
    changes.clear();
    seeks.clear();
  }

 public slots:
  void on_properties_changed(const QString& interface, const QVariantMap& changed,
                             const QStringList&) {
    if (interface == kMprisPlayerInterface) changes.push_back(changed);
  }
  void on_seeked(qlonglong position) { seeks.push_back(position); }

 private:
  QDBusConnection bus_;
};

// Records every address the window hands to the browser.
class BrowserStandIn : public QObject {
  Q_OBJECT

 public:
  BrowserStandIn() {
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
  }
  ~BrowserStandIn() override {
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  }
  int opened = 0;

 public slots:
  void open(const QUrl&) { ++opened; }
};

// Every message Qt writes while the object lives, beside the offscreen
// platform's notes about windows it cannot move.
class QtMessages {
 public:
  QtMessages() { previous_ = qInstallMessageHandler(&QtMessages::record); }
  ~QtMessages() { qInstallMessageHandler(previous_); }
  static QStringList& said() {
    static QStringList messages;
    return messages;
  }

 private:
  static void record(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (!message.startsWith(QLatin1String("This plugin does not support"))) said() << message;
  }
  QtMessageHandler previous_;
};

// A window with the client's routines and media controls behind it.
struct BoundWindow {
  BoundWindow(const ServedLibrary& library, std::function<QDBusConnection()> bus)
      : parts(client_parts(std::move(bus))), window(std::make_unique<MainWindow>()) {
    WindowHandlers handlers;
    handlers.handle_close_request = handle_close_request;  // as the client sets it
    parts.bind_handlers(*window, handlers);
    // Only the search goes to the test's catalog instead of the compiled-in host.
    search_controls = std::make_unique<WindowSearchControls>(*window);
    search_commands = std::make_unique<search::SearchCommands>(
        *search_controls, search::SearchSettings{Text(library.host()), 5});
    handlers.handle_search_click = [this] { search_commands->handle_search_click(); };
    window->set_handlers(handlers);
  }
  ~BoundWindow() {
    window->Time->set_period(0);
    window->set_handlers({});
    window.reset();
  }
  void show_and_search() {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    parts.after_first_paint();
    QTest::mouseClick(window->Button_Search, Qt::LeftButton);
    ASSERT_TRUE(wait_in_event_loop([] { return search::running_search_workers() == 0; }, kLimitMs));
    ASSERT_EQ(window->Listbox->row_count(), kRows);
  }

  ClientParts parts;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<WindowSearchControls> search_controls;
  std::unique_ptr<search::SearchCommands> search_commands;
};

class MprisEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime = sonvela::testing::scratch_directory() + "/run";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // never the desktop's bus
    test_application();
    library = new ServedLibrary(make_songs);
    parts = new ClientParts(client_parts());
    parts->create_player();
    player::set_fatal_error_hook([](const std::string& message) { FAIL() << message; });
    parts->install_engine_library();
    ASSERT_EQ(engine().init(0), 1);  // no sound
  }
  static void TearDownTestSuite() {
    EXPECT_EQ(engine().free(), 1);
    parts->destroy_player();
    player::set_fatal_error_hook(nullptr);
    delete parts;
    delete library;
  }

  void SetUp() override {
    state().stream_handle = 0;
    state().current_row = 0;
    state().current_lyrics = Text();
    engine().set_volume(1.0f);
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    observer = bus.connect();
    ASSERT_TRUE(observer.isConnected());
    signals_seen = std::make_unique<BusSignals>(observer);
    client = std::make_unique<BoundWindow>(*library, [this] { return bus.connect(); });
    client->show_and_search();
    window = client->window.get();
  }

  void TearDown() override {
    client.reset();
    engine().stop(state().stream_handle);
    engine().stream_free(state().stream_handle);
    state().stream_handle = 0;
  }

  // playerctl aimed at this client; its output.
  std::string playerctl(const QStringList& arguments) {
    return run_on_bus(bus, QStringLiteral("playerctl"), QStringList{"-p", "sonvela"} + arguments)
        .toStdString();
  }
  // A method of the player interface called from the observer's connection;
  // `wait` for the answer.
  QDBusPendingCall call(const QString& method, const QVariantList& arguments = {},
                        bool wait = true) {
    QDBusMessage message = QDBusMessage::createMethodCall(kMprisServiceName, kMprisObjectPath,
                                                          kMprisPlayerInterface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = observer.asyncCall(message);
    if (wait) {
      EXPECT_TRUE(wait_in_event_loop([&] { return pending.isFinished(); }, kLimitMs))
          << method.toStdString();
    }
    return pending;
  }
  QVariant property(const QString& name) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        kMprisServiceName, kMprisObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    message << kMprisPlayerInterface << name;
    QDBusPendingCall pending = observer.asyncCall(message);
    EXPECT_TRUE(wait_in_event_loop([&] { return pending.isFinished(); }, kLimitMs));
    const QList<QVariant> values = pending.reply().arguments();
    return values.isEmpty() ? QVariant() : values.front().value<QDBusVariant>().variant();
  }
  static QVariantMap as_map(const QVariant& value) {
    return value.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(value.value<QDBusArgument>())
                                             : value.toMap();
  }
  std::string track_id() {
    return as_map(property("Metadata"))
        .value("mpris:trackid")
        .value<QDBusObjectPath>()
        .path()
        .toStdString();
  }

  QPoint row_centre(int row) const {
    ResultList* list = window->Listbox;
    return list->visualRect(list->model()->index(row, 1)).center();
  }
  void double_click(int row) {
    QTest::mouseDClick(window->Listbox->viewport(), Qt::LeftButton, {}, row_centre(row));
  }
  bool wait_for(const std::function<bool()>& done) { return wait_in_event_loop(done, kLimitMs); }
  bool wait_for_audio() {
    return wait_for([] { return engine().get_position(state().stream_handle) > 0; });
  }
  bool engine_playing() const {
    return state().stream_handle != 0 && engine().is_active(state().stream_handle) == 1;
  }
  bool engine_paused() const {
    return state().stream_handle != 0 &&
           engine().is_active(state().stream_handle) == player::kActivityPaused;
  }
  std::int64_t position_us() const {
    return static_cast<std::int64_t>(
        engine().bytes_to_seconds(state().stream_handle,
                                  engine().get_position(state().stream_handle)) *
        1e6);
  }
  // Within a step of the slider (a thousandth of the track) of `target_us`.
  bool near_us(std::int64_t target_us) const {
    return std::abs(position_us() - target_us) < kSecondUs / 100;
  }
  Text song_name_of(int row) const {
    return gbk(std::string(kSongs[row].title) + " - " + kSongs[row].singer);
  }
  Text song_name() const { return caption_of(window->Song_Name); }
  Text clock() const { return caption_of(window->Time_text); }

  static inline std::string runtime;
  static inline ServedLibrary* library = nullptr;
  static inline ClientParts* parts = nullptr;
  PrivateBus bus;
  QDBusConnection observer{QString()};
  std::unique_ptr<BusSignals> signals_seen;
  std::unique_ptr<BoundWindow> client;
  MainWindow* window = nullptr;
};

TEST_F(MprisEndToEnd, PlayerctlRequestsMoveTheWindowsOwnControls) {
  EXPECT_EQ(playerctl({"-l"}), "sonvela");
  EXPECT_EQ(playerctl({"status"}), "Stopped");

  // What a double-click plays, as the desktop sees it.
  double_click(0);
  ASSERT_TRUE(wait_for_audio());
  EXPECT_EQ(playerctl({"status"}), "Playing");
  EXPECT_EQ(playerctl({"metadata", "--format", "{{xesam:title}}|{{xesam:artist}}"}),
            "抖音热歌 01|歌手甲");
  const double length_s = std::stod(playerctl({"metadata", "mpris:length"})) / kSecondUs;
  EXPECT_NEAR(length_s, 5.0, 0.1);
  const QUrl art(QString::fromStdString(playerctl({"metadata", "mpris:artUrl"})));
  ASSERT_TRUE(art.isLocalFile()) << art.toString().toStdString();
  EXPECT_TRUE(art.toLocalFile().startsWith(QString::fromStdString(runtime)));
  EXPECT_EQ(catalog::testing::read_file(art.toLocalFile().toStdString()), cover_png());

  // Each request, then what the window shows.
  struct Step {
    QStringList request;
    std::function<bool()> window_shows;
    const char* what;
  };
  const std::vector<Step> steps = {
      {{"play-pause"},
       [&] { return window->Play->caption() == ">" && engine_paused(); },
       "paused as by the button"},
      {{"play-pause"},
       [&] { return window->Play->caption() == "||" && engine_playing(); },
       "resumed"},
      {{"pause"},
       [&] { return window->Play->caption() == ">" && window->Time->period() == 0; },
       "paused"},
      {{"position", "2"},
       [&] { return near_us(2 * kSecondUs) && clock() == "00:02 | 00:05"; },
       "set to 2 s through the slider"},
      {{"position", "1+"},
       [&] { return near_us(3 * kSecondUs) && clock() == "00:03 | 00:05"; },
       "1 s on"},
      {{"position", "0.5-"},
       [&] { return near_us(2500000) && clock() == "00:02 | 00:05"; },
       "half a second back"},
      {{"position", "10-"},
       [&] { return window->Bar->position() == 0 && clock() == "00:00 | 00:05"; },
       "before the start: the start"},
      {{"next"},
       [&] {
         return state().current_row == 1 && window->Listbox->current_selection() == 1 &&
                song_name() == song_name_of(1) && window->Play->caption() == "||";
       },
       "the next row plays"},
      {{"previous"},
       [&] { return state().current_row == 0 && song_name() == song_name_of(0); },
       "back to the first"},
      {{"previous"},
       [&] {
         return state().current_row == 3 && window->Listbox->current_selection() == 3 &&
                song_name() == song_name_of(3);
       },
       "from the first to the last"},
      {{"next"},
       [&] { return state().current_row == 0 && song_name() == song_name_of(0); },
       "from the last to the first"},
      {{"volume", "0.3"},
       [&] { return std::abs(engine().get_volume() - 0.3f) < 1e-6; },
       "the engine's volume"},
      {{"position", "99+"},
       [&] { return state().current_row == 1 && song_name() == song_name_of(1); },
       "past the end: the next row, as the slider's end does"},
      {{"stop"},
       [&] {
         return window->Play->caption() == ">" && window->Bar->position() == 0 && engine_paused();
       },
       "paused at the start"},
      {{"play"},
       [&] {
         return window->Play->caption() == "||" && state().current_row == 1 && engine_playing();
       },
       "plays on from the start"},
  };
  for (const Step& step : steps) {
    playerctl(step.request);
    EXPECT_TRUE(wait_for(step.window_shows))
        << step.what << ": slider " << window->Bar->position() << ", clock " << clock().str()
        << ", row " << state().current_row << ", at " << position_us() << " us";
  }
  EXPECT_EQ(playerctl({"volume"}), "0.300000");
}

TEST_F(MprisEndToEnd, ChangesAreAnnouncedAndJumpsToldAsSeeked) {
  double_click(0);
  ASSERT_TRUE(wait_for([&] { return signals_seen->announced("Metadata"); }));
  EXPECT_EQ(signals_seen->last("PlaybackStatus").toString(), "Playing");
  const QVariantMap metadata = as_map(signals_seen->last("Metadata"));
  EXPECT_EQ(metadata.value("xesam:title").toString(), "抖音热歌 01");
  EXPECT_EQ(metadata.value("xesam:artist").toStringList(), QStringList{"歌手甲"});
  EXPECT_EQ(metadata.value("mpris:trackid").value<QDBusObjectPath>().path().toStdString(),
            track_id());
  EXPECT_TRUE(signals_seen->seeks.empty());  // a new track is no jump

  // The window's own play button: the desktop hears of it.
  QTest::mouseClick(window->Play, Qt::LeftButton);
  ASSERT_TRUE(
      wait_for([&] { return signals_seen->last("PlaybackStatus").toString() == "Paused"; }));

  // The person moves the slider: a jump.
  window->Bar->set_position(599);
  QTest::keyClick(window->Bar, Qt::Key_Right);
  ASSERT_TRUE(wait_for([&] { return signals_seen->seeks.size() == 1; }));
  EXPECT_NEAR(static_cast<double>(signals_seen->seeks.back()), 3.0 * kSecondUs, kSecondUs / 50.0);

  // A position for the track now loaded moves it; one for a track gone is late and changes nothing.
  const std::string loaded = track_id();
  call(
      QStringLiteral("SetPosition"),
      {QVariant::fromValue(QDBusObjectPath(QString::fromStdString(loaded))), qlonglong(kSecondUs)});
  ASSERT_TRUE(wait_for([&] { return signals_seen->seeks.size() == 2; }));
  EXPECT_NEAR(static_cast<double>(signals_seen->seeks.back()), 1.0 * kSecondUs, kSecondUs / 50.0);
  const std::int64_t at = position_us();
  const QString stale =
      QString::fromStdString(mpris::track_id_path(1, "http://127.0.0.1:1/media/gone"));
  call(QStringLiteral("SetPosition"),
       {QVariant::fromValue(QDBusObjectPath(stale)), qlonglong(3 * kSecondUs)});
  call(QStringLiteral("SetPosition"),
       {QVariant::fromValue(QDBusObjectPath(QString::fromStdString(loaded))),
        qlonglong(60 * kSecondUs)});  // past the end
  call(QStringLiteral("SetPosition"),
       {QVariant::fromValue(QDBusObjectPath(QString::fromStdString(loaded))), qlonglong(-1)});
  run_events_for(100);
  EXPECT_EQ(position_us(), at);
  EXPECT_EQ(signals_seen->seeks.size(), 2u);

  // Playing the same row again starts it over. The row opens in the
  // background, with nothing loaded meanwhile, so the desktop sees the track
  // come anew rather than a jump within it.
  double_click(0);
  ASSERT_TRUE(
      wait_for([&] { return window->Play->caption() == "||" && state().stream_handle != 0; }));
  EXPECT_LT(position_us(), kSecondUs / 2);
  run_events_for(300);  // the first ticks tell the desktop of the track

  // While it plays, ticks announce nothing, and Position never is.
  signals_seen->clear();
  ASSERT_TRUE(wait_for([&] { return position_us() > kSecondUs + kSecondUs / 10; }));
  // The clock follows at the next tick.
  EXPECT_TRUE(wait_for([&] { return clock() == "00:01 | 00:05"; })) << clock().str();
  EXPECT_TRUE(signals_seen->changes.empty());
  EXPECT_TRUE(signals_seen->seeks.empty());
  const qlonglong position = property(QStringLiteral("Position")).toLongLong();
  EXPECT_GT(position, kSecondUs);
  EXPECT_LT(position, 3 * kSecondUs);

  call(QStringLiteral("Next"));
  ASSERT_TRUE(wait_for([&] {
    return as_map(signals_seen->last("Metadata")).value("xesam:title").toString() == "抖音热歌 02";
  }));
  // Row 1 has no cover: none is offered.
  EXPECT_FALSE(as_map(signals_seen->last("Metadata")).contains("mpris:artUrl"));
}

TEST_F(MprisEndToEnd, RequestsInAnyOrderAndAtAnyRate) {
  BrowserStandIn browser;
  double_click(0);
  ASSERT_TRUE(wait_for_audio());

  // A hundred play-pause requests without waiting for the answers: each
  // toggles, in order, and the window and engine agree at the end.
  std::vector<QDBusPendingCall> calls;
  for (int i = 0; i < 100; ++i) calls.push_back(call(QStringLiteral("PlayPause"), {}, false));
  ASSERT_TRUE(wait_for([&] {
    return std::all_of(calls.begin(), calls.end(),
                       [](const QDBusPendingCall& c) { return c.isFinished(); });
  }));
  for (const QDBusPendingCall& c : calls)
    EXPECT_FALSE(c.isError()) << c.error().message().toStdString();
  EXPECT_EQ(window->Play->caption(), "||");
  EXPECT_TRUE(wait_for([&] { return engine_playing(); }));
  call(QStringLiteral("PlayPause"));
  EXPECT_EQ(window->Play->caption(), ">");
  EXPECT_TRUE(engine_paused());

  // Offsets at the ends of their range.
  call(QStringLiteral("Seek"), {qlonglong(std::numeric_limits<qint64>::min())});
  EXPECT_EQ(window->Bar->position(), 0);
  EXPECT_EQ(state().current_row, 0);
  call(QStringLiteral("Seek"), {qlonglong(std::numeric_limits<qint64>::max())});
  EXPECT_EQ(state().current_row, 1);  // the end: the next row
  // It opens in the background; what follows acts on it once it plays.
  ASSERT_TRUE(wait_for([&] { return engine_playing(); }));

  // Property writes out of range are kept within it.
  engine().set_volume(0.2f);
  QDBusMessage set = QDBusMessage::createMethodCall(
      kMprisServiceName, kMprisObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Set"));
  set << kMprisPlayerInterface << QStringLiteral("Volume")
      << QVariant::fromValue(QDBusVariant(7.5));
  QDBusPendingCall pending = observer.asyncCall(set);
  ASSERT_TRUE(wait_for([&] { return pending.isFinished(); }));
  EXPECT_EQ(engine().get_volume(), 1.0f);
  set.setArguments(
      {kMprisPlayerInterface, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(-3.0))});
  pending = observer.asyncCall(set);
  ASSERT_TRUE(wait_for([&] { return pending.isFinished(); }));
  EXPECT_EQ(engine().get_volume(), 0.0f);

  // With no row selected, a request acts on the track's own row, selecting
  // it as the person would.
  window->Listbox->set_current_selection(-1);
  call(QStringLiteral("Pause"));
  EXPECT_EQ(window->Listbox->current_selection(), 1);
  EXPECT_EQ(window->Play->caption(), ">");

  // An empty list: nothing to play, nowhere to move, no seeking, and no
  // browser opened for a play request as the play button would.
  window->Listbox->delete_all_rows();
  for (const char* method : {"Play", "PlayPause", "Next", "Previous", "Stop"})
    call(QString::fromLatin1(method));
  call(QStringLiteral("Seek"), {qlonglong(kSecondUs)});
  EXPECT_EQ(browser.opened, 0);
  EXPECT_EQ(window->Play->caption(), ">");
  EXPECT_FALSE(property(QStringLiteral("CanPlay")).toBool());
  EXPECT_FALSE(property(QStringLiteral("CanGoNext")).toBool());
  EXPECT_FALSE(property(QStringLiteral("CanSeek")).toBool());
}

TEST_F(MprisEndToEnd, ASecondInstanceTakesANameOfItsOwn) {
  BoundWindow second(*library, [this] { return bus.connect(); });
  second.show_and_search();
  const QString instance =
      QStringLiteral("sonvela.instance%1").arg(QCoreApplication::applicationPid());
  EXPECT_EQ(run_on_bus(bus, "playerctl", {"-l"}), QStringLiteral("sonvela\n") + instance);
  // The second answers for its own window.
  run_on_bus(bus, "playerctl", {"-p", instance, "next"});
  EXPECT_TRUE(wait_for([&] { return second.window->Listbox->current_selection() == 1; }));
  EXPECT_EQ(window->Listbox->current_selection(), -1);
}

TEST_F(MprisEndToEnd, WithoutABusOrWhenItGoesAwayTheClientRunsSilently) {
  QtMessages messages;
  {
    BoundWindow no_bus(*library, [] {
      return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/sonvela-bus"),
                                           QStringLiteral("no-bus"));
    });
    no_bus.show_and_search();
    QTest::mouseDClick(
        no_bus.window->Listbox->viewport(), Qt::LeftButton, {},
        no_bus.window->Listbox->visualRect(no_bus.window->Listbox->model()->index(0, 1)).center());
    EXPECT_TRUE(wait_for([&] { return no_bus.window->Play->caption() == "||"; }));
    ASSERT_TRUE(wait_for_audio());
    engine().stop(state().stream_handle);
  }

  // The bus ends under a playing client.
  double_click(0);
  ASSERT_TRUE(wait_for_audio());
  bus.stop();
  run_events_for(200);
  QTest::mouseClick(window->Play, Qt::LeftButton);
  QTest::mouseClick(window->Play, Qt::LeftButton);
  double_click(1);
  EXPECT_EQ(song_name(), song_name_of(1));
  ASSERT_TRUE(wait_for([&] { return clock().str().starts_with("00:01"); }));
  EXPECT_TRUE(QtMessages::said().isEmpty()) << QtMessages::said().join('\n').toStdString();
}

TEST_F(MprisEndToEnd, EnterPlaysTheSelectedRowAndSpaceIsThePlayButton) {
  ResultList* list = window->Listbox;
  list->setFocus();
  list->set_current_selection(2);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(state().current_row, 2);
  EXPECT_EQ(song_name(), song_name_of(2));
  EXPECT_TRUE(
      wait_for([&] { return window->Play->caption() == "||" && state().stream_handle != 0; }));

  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(window->Play->caption(), ">");
  EXPECT_TRUE(engine_paused());
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(window->Play->caption(), "||");
  EXPECT_TRUE(wait_for([&] { return engine_playing(); }));

  // Enter on the keypad is Enter too; the selection moves with the arrows first.
  QTest::keyClick(list, Qt::Key_Down);
  ASSERT_EQ(list->current_selection(), 3);
  QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(state().current_row, 3);
  EXPECT_EQ(song_name(), song_name_of(3));
  EXPECT_TRUE(
      wait_for([&] { return window->Play->caption() == "||" && state().stream_handle != 0; }));

  // A held key's repeats do nothing; with Ctrl the key keeps the list's own meaning.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
  QApplication::sendEvent(list, &repeat);
  EXPECT_EQ(window->Play->caption(), "||");
  list->set_current_selection(1);
  QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(state().current_row, 3);
  EXPECT_EQ(window->Play->caption(), "||");

  // Without a selected row Enter plays nothing.
  list->set_current_selection(-1);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(state().current_row, 3);
}

TEST_F(MprisEndToEnd, QuitAsksTheCloseQuestionAndRaiseShowsTheWindow) {
  window->showMinimized();
  ASSERT_TRUE(window->isMinimized());
  QDBusMessage raise = QDBusMessage::createMethodCall(kMprisServiceName, kMprisObjectPath,
                                                      QStringLiteral("org.mpris.MediaPlayer2"),
                                                      QStringLiteral("Raise"));
  QDBusPendingCall raised = observer.asyncCall(raise);
  ASSERT_TRUE(wait_for([&] { return raised.isFinished(); }));
  EXPECT_FALSE(raised.isError());
  ASSERT_TRUE(wait_for([&] { return !window->isMinimized(); }));

  QString asked;
  when_message_box_shows([&](QMessageBox* box) {
    asked = box->text();
    press_button(box, QMessageBox::Cancel);
  });
  QDBusMessage quit = QDBusMessage::createMethodCall(kMprisServiceName, kMprisObjectPath,
                                                     QStringLiteral("org.mpris.MediaPlayer2"),
                                                     QStringLiteral("Quit"));
  QDBusPendingCall pending = observer.asyncCall(quit);
  ASSERT_TRUE(wait_for([&] { return pending.isFinished(); }));
  EXPECT_FALSE(pending.isError());
  ASSERT_TRUE(wait_for([&] { return !asked.isEmpty(); }));
  EXPECT_EQ(to_text(asked), kQuitQuestion);
  EXPECT_TRUE(window->isVisible());  // Cancel: the client goes on
}

}  // namespace
}  // namespace sonvela::app

#include "mpris_e2e_test.moc"
