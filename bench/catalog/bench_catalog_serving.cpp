// sonvela-catalog under load, as a separate process on loopback:
//  - a normal search's median and 99th-percentile time, alone and while
//    1,000 slow clients trickle their requests;
//  - the service's resident memory while 64 clients fetch a 15 MB folder
//    cover, and while 64 clients download a 50 MB song;
//  - one song's download speed with curl, from the catalog and from
//    `python3 -m http.server` serving the same file, side by side.
// The library is made once in the build folder. In the smoke run everything
// is scaled down.

#include "bench/bench_smoke.h"
#include "fixture_files.h"
#include "fixture_pictures.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace sonvela::catalog::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Set once in main before any benchmark runs; it picks both the scaled-down Scale and a separate
// library folder, so smoke and full runs never share files.
bool smoke = false;  // a quick run that only keeps the benchmark working

struct Scale {
  int slow_clients;
  std::chrono::seconds slow_phase;
  // Number of threads in many_readers that fetch at the same time.
  int readers;
  double song_seconds;  // of 128 kbit/s MP3: 3,300 s is about 50 MB
  int cover_width, cover_height;
  int throughput_rounds;
};

// Two fixed profiles: the full one holds 1,000 slow clients for 6 s, runs 64 readers, writes a
// 2250 by 1650 cover and alternates 9 download rounds; the smoke one shrinks each of these.
Scale scale() {
  if (smoke) return {50, std::chrono::seconds(1), 8, 120.0, 400, 300, 1};
  return {1000, std::chrono::seconds(6), 64, 3300.0, 2250, 1650, 9};
}

// How many hot songs are written, each a possible hit for the search form.
constexpr int kSearchSongs = 200;
// The form body every timed search posts; search_times counts an answer as a success only when it
// holds "pic".
constexpr const char* kSearchForm =
    "input=%E6%8A%96%E9%9F%B3%E7%83%AD%E6%AD%8C&filter=name&type=qq&page=1";

// Builds the library on the first call and reuses it afterwards. The marker file is written last,
// so an interrupted build leaves no marker and the whole folder is wiped and rebuilt next time.
std::string library_folder() {
  const Scale s = scale();
  const std::string root =
      std::string(SONVELA_BENCH_WORK_DIR) + (smoke ? "/serving-smoke-v3" : "/serving-v4");
  const std::string mark = root + "/.complete-v1";
  if (fs::exists(mark)) return root;
  fs::remove_all(root);
  fs::create_directories(root + "/hot");
  fs::create_directories(root + "/big");
  fs::create_directories(root + "/covered");
  // Each hot song is a 0.1 s MP3 with a two-line timed .lrc file beside it.
  for (int i = 0; i < kSearchSongs; ++i) {
    const std::string name = root + "/hot/" + std::to_string(i);
    testing::write_mp3(name + ".mp3", testing::titled("抖音热歌 " + std::to_string(i), "歌手"),
                       0.1);
    testing::write_file(name + ".lrc", "[00:01.00]line one\n[00:02.00]line two\n");
  }
  // Only this song's length follows the scale; its file size drives the song-reader and download
  // benchmarks.
  testing::write_mp3(root + "/big/song.mp3", testing::titled("Big Song"), s.song_seconds);
  testing::write_mp3(root + "/covered/song.mp3", testing::titled("Covered Song"), 0.1);
  // One cover is stored twice, as cover.jpg beside covered/song.mp3 and as the picture in the tag
  // of embedded/song.mp3, so both cover benchmarks serve the same bytes.
  const std::string cover = testing::noise_jpeg(s.cover_width, s.cover_height, 1);
  testing::write_file(root + "/covered/cover.jpg", cover);
  fs::create_directories(root + "/embedded");
  testing::SongTags tags = testing::titled("Embedded Cover Song");
  tags.picture = cover;
  testing::write_mp3(root + "/embedded/song.mp3", tags, 0.1);
  // Written only after every file above exists.
  testing::write_file(mark, "");
  return root;
}

// The port field is left at zero, so bind lets the kernel choose a free loopback port; getsockname
// reads that port back and the socket is closed, leaving the number for a child to listen on.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A blocking connect to loopback; returns the caller-owned descriptor, or -1 with the socket
// already closed.
int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A child process, ended with SIGTERM when the object goes.
class Child {
 public:
  // In the child, stdout and stderr go to /dev/null and execvp searches PATH, so "python3"
  // resolves; the child exits with 127 when exec fails. The arguments are taken by value so data()
  // yields the writable char* that argv needs.
  explicit Child(std::vector<std::string> arguments) {
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (auto& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
  }
  // SIGTERM and then waitpid, so the child is reaped before the destructor returns.
  ~Child() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Tries to connect every 10 ms, up to 3,000 times, which is about 30 s before giving up.
bool wait_until_listening(int port) {
  for (int i = 0; i < 3000; ++i) {
    const int fd = connect_to(port);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Reads the VmRSS line, which is in kB, and returns MB: "VmRSS:   20480 kB" gives 20.0. stod skips
// the spaces and stops at " kB". Returns 0 when the file or the line is missing.
double resident_megabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// The highest resident size of `pid` while `work` runs.
double peak_resident_megabytes(pid_t pid, const std::function<void()>& work) {
  std::atomic<bool> done{false};
  // A reading before the work gives even a very short task a value; the reading after the join
  // covers the last 5 ms that the sampler may have missed.
  double peak = resident_megabytes(pid);
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak, resident_megabytes(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  work();
  done = true;
  sampler.join();
  return std::max(peak, resident_megabytes(pid));
}

// libcurl write callback that only counts bytes; returning the full size tells curl to go on.
size_t discard(char*, size_t size, size_t count, void* total) {
  *static_cast<std::size_t*>(total) += size * count;
  return size * count;
}

// libcurl write callback that appends the received bytes to a std::string.
size_t keep(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// The bytes of one GET (of `range`, "first-last", when given).
std::size_t fetch(const std::string& url, const std::string& range = {}) {
  // A new easy handle on each call, so each fetch opens its own connection; returns the bytes
  // received whatever the transfer's result.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  std::size_t total = 0;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  if (!range.empty()) curl_easy_setopt(curl.get(), CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &total);
  curl_easy_perform(curl.get());
  return total;
}

// Posts the client search form with `keyword` and returns the first hex "id" in the answer, or an
// empty string when none matches. The keyword is put in the form unescaped.
std::string first_id(int port, const std::string& keyword) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  std::string body;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/music/so/";
  const std::string form = "input=" + keyword + "&filter=name&type=qq&page=1";
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, form.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_perform(curl.get());
  std::smatch match;
  return std::regex_search(body, match, std::regex(R"re("id":"([0-9a-f]+)")re")) ? match[1].str()
                                                                                 : "";
}

// Milliseconds of each search made one after another for `length`.
std::vector<double> search_times(int port, Clock::duration length) {
  // One handle for the whole run lets libcurl keep reusing the same connection between searches.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  std::string body;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/music/so/";
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, kSearchForm);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  std::vector<double> times;
  const auto end = Clock::now() + length;
  // Each request is timed on its own, with a 2 ms pause after it.
  while (Clock::now() < end) {
    body.clear();
    const auto start = Clock::now();
    const CURLcode code = curl_easy_perform(curl.get());
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // A failure is recorded as 1e9 ms so it sorts last and raises p99; BM_idle_connections counts
    // failures by this exact value.
    if (code != CURLE_OK || body.find("\"pic\"") == std::string::npos)
      times.back() = 1e9;  // a failure
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::sort(times.begin(), times.end());
  return times;
}

// Nearest-rank index, size * percent / 100, clamped to the last element: for 250 times p99 is
// index 247, and for 3 times p50 is index 1. An empty list gives 0.
double percentile(const std::vector<double>& sorted, int percent) {
  return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * percent / 100)];
}

// Starts sonvela-catalog on a free port and stops it when destroyed. port_ is declared before
// catalog_, so it is set before the command line that uses it is built. If the service is not
// listening within about 30 s, the constructor throws and the already-built Child still terminates
// it.
class RunningProcess {
 public:
  RunningProcess()
      : port_(free_port()),
        catalog_({SONVELA_CATALOG_PROGRAM, "--listen", "127.0.0.1:" + std::to_string(port_),
                  library_folder()}) {
    if (!wait_until_listening(port_)) throw std::runtime_error("sonvela-catalog did not start");
  }
  int port() const { return port_; }
  pid_t pid() const { return catalog_.pid(); }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  int port_;
  Child catalog_;
};

// Times searches for half the slow phase with nothing else connected, then opens slow clients
// whose requests never finish their headers, and times searches again for the whole phase while
// they stay held.
void BM_search_while_slow_clients_are_held(benchmark::State& state) {
  const Scale s = scale();
  const RunningProcess catalog;
  for (auto _ : state) {
    const std::vector<double> alone = search_times(
        catalog.port(), std::chrono::duration_cast<std::chrono::milliseconds>(s.slow_phase) / 2);
    std::vector<int> slow;
    for (int i = 0; i < s.slow_clients; ++i) {
      const int fd = connect_to(catalog.port());
      // Stops at the first refused connection; the slow_clients counter reports how many were
      // actually held.
      if (fd < 0) break;
      const std::string start = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
      ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
      slow.push_back(fd);
    }
    // One more header line from every slow client each second, while searches run.
    std::atomic<bool> done{false};
    std::thread trickle([&] {
      while (!done) {
        for (const int fd : slow) ::send(fd, "X", 1, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    });
    const std::vector<double> loaded = search_times(catalog.port(), s.slow_phase);
    done = true;
    trickle.join();
    for (const int fd : slow) ::close(fd);
    state.counters["slow_clients"] = static_cast<double>(slow.size());
    state.counters["searches"] = static_cast<double>(loaded.size());
    state.counters["alone_p50_ms"] = percentile(alone, 50);
    state.counters["alone_p99_ms"] = percentile(alone, 99);
    state.counters["held_p50_ms"] = percentile(loaded, 50);
    state.counters["held_p99_ms"] = percentile(loaded, 99);
  }
}
// One iteration, measured in real time, since the work happens in another process.
BENCHMARK(BM_search_while_slow_clients_are_held)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Idle connections up to the service's limit (half the descriptors it may
// open) and beyond: those over the limit wait or are closed, searches go on.
void BM_idle_connections(benchmark::State& state) {
  // Full runs open 10,000 idle connections, smoke runs 200; the loop stops early at the first
  // failed connect.
  const int wanted = smoke ? 200 : 10000;
  const RunningProcess catalog;
  for (auto _ : state) {
    const double before = resident_megabytes(catalog.pid());
    std::vector<int> idle;
    for (int i = 0; i < wanted; ++i) {
      const int fd = connect_to(catalog.port());
      if (fd < 0) break;
      idle.push_back(fd);
    }
    // Gives the service time to accept or close the new connections before its memory is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double held = resident_megabytes(catalog.pid());
    const std::vector<double> times =
        search_times(catalog.port(), std::chrono::seconds(smoke ? 1 : 2));
    // Connections the service has closed read as ended (or reset) at once.
    int open = 0;
    for (const int fd : idle) {
      char byte = 0;
      // An open idle connection has nothing to read, so a non-blocking recv fails with EAGAIN; a
      // closed one returns 0 or a reset error, and only EAGAIN counts as open.
      open += ::recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN ? 1 : 0;
    }
    for (const int fd : idle) ::close(fd);
    state.counters["connections_made"] = static_cast<double>(idle.size());
    state.counters["still_open"] = open;
    state.counters["rss_before_mb"] = before;
    state.counters["rss_held_mb"] = held;
    state.counters["search_p50_ms"] = percentile(times, 50);
    state.counters["search_p99_ms"] = percentile(times, 99);
    state.counters["searches_failed"] =
        static_cast<double>(std::count(times.begin(), times.end(), 1e9));
  }
}
BENCHMARK(BM_idle_connections)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident memory of the service while `readers` clients fetch the first
// song found by `keyword` at `route` at once.
void many_readers(benchmark::State& state, const std::string& keyword, const std::string& route,
                  int fetches_each, int reader_count, const std::string& range = {}) {
  // The song id is looked up once, before timing; the URL is `route` followed by that id.
  const RunningProcess catalog;
  const std::string url = catalog.url(route + first_id(catalog.port(), keyword));
  for (auto _ : state) {
    // Atomic because every reader thread adds to it.
    std::atomic<std::size_t> bytes{0};
    const double before = resident_megabytes(catalog.pid());
    const auto start = Clock::now();
    std::vector<double> searches;
    // Memory is sampled while the readers and the searcher run. `searches` is written only by the
    // searcher thread and read only after its join.
    const double peak = peak_resident_megabytes(catalog.pid(), [&] {
      // Searches go on meanwhile, one after another, for as long as the readers take.
      std::atomic<bool> reading{true};
      std::thread searcher([&] {
        while (reading) {
          // Short 50 ms batches let the loop check `reading` often; each batch opens a new handle
          // and so a new connection.
          const auto more = search_times(catalog.port(), std::chrono::milliseconds(50));
          searches.insert(searches.end(), more.begin(), more.end());
        }
      });
      std::vector<std::thread> readers;
      for (int i = 0; i < reader_count; ++i) {
        readers.emplace_back([&] {
          // Each reader makes fetches_each GETs one after another, each on a new connection.
          for (int k = 0; k < fetches_each; ++k) bytes += fetch(url, range);
        });
      }
      for (auto& reader : readers) reader.join();
      reading = false;
      searcher.join();
    });
    std::sort(searches.begin(), searches.end());
    state.counters["search_p50_ms"] = percentile(searches, 50);
    state.counters["search_p99_ms"] = percentile(searches, 99);
    // This includes the searcher's last batch, which can end up to about 50 ms after the readers.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["readers"] = reader_count;
    state.counters["rss_before_mb"] = before;
    state.counters["rss_peak_mb"] = peak;
    // MB here means 2^20 bytes.
    state.counters["served_mb"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["served_mb_per_s"] = static_cast<double>(bytes) / (1 << 20) / seconds;
  }
}

void BM_memory_with_cover_readers(benchmark::State& state) {
  // Whole MB, truncated: a cover under 1 MB, as in a smoke run, reads as 0.
  state.SetLabel(std::to_string(fs::file_size(library_folder() + "/covered/cover.jpg") >> 20) +
                 " MB cover");
  many_readers(state, "Covered", "/cover/", 4, scale().readers);
}
BENCHMARK(BM_memory_with_cover_readers)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_memory_with_embedded_cover_readers(benchmark::State& state) {
  // The embedded picture is the same bytes as covered/cover.jpg, so that file's size is the
  // picture's size.
  state.SetLabel(std::to_string(fs::file_size(library_folder() + "/covered/cover.jpg") >> 20) +
                 " MB picture in the tag");
  many_readers(state, "Embedded", "/cover/", 4, scale().readers);
}
BENCHMARK(BM_memory_with_embedded_cover_readers)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_memory_with_song_readers(benchmark::State& state) {
  state.SetLabel(std::to_string(fs::file_size(library_folder() + "/big/song.mp3") >> 20) +
                 " MB song");
  // One fetch of the whole song per reader.
  many_readers(state, "Big", "/media/", 1, scale().readers);
}
BENCHMARK(BM_memory_with_song_readers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 500 players starting the same song at once, each asking for its first megabyte.
void BM_five_hundred_players_of_one_song(benchmark::State& state) {
  // Bytes 0 to 1048575 inclusive, exactly 1,048,576 bytes.
  many_readers(state, "Big", "/media/", 1, smoke ? 20 : 500, "0-1048575");
}
BENCHMARK(BM_five_hundred_players_of_one_song)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// curl's average download speed of `url`, bytes per second.
double curl_speed(const std::string& url) {
  // Runs the curl command-line tool; -w prints the average download speed in bytes per second, and
  // the URL goes inside single quotes. Returns 0 when nothing could be read.
  const std::string command = "curl -s -o /dev/null -w '%{speed_download}' '" + url + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  char text[64] = {};
  const bool read = std::fgets(text, sizeof text, pipe) != nullptr;
  ::pclose(pipe);
  return read ? std::strtod(text, nullptr) : 0;
}

void BM_song_download_against_a_static_server(benchmark::State& state) {
  const Scale s = scale();
  const RunningProcess catalog;
  // Both servers serve the same big/song.mp3: the catalog by the id its search returns, and
  // http.server from the big folder as /song.mp3.
  const std::string catalog_url = catalog.url("/media/" + first_id(catalog.port(), "Big"));
  const int static_port = free_port();
  const Child static_server({"python3", "-m", "http.server", "--bind", "127.0.0.1",
                             std::to_string(static_port), "--directory",
                             library_folder() + "/big"});
  if (!wait_until_listening(static_port)) {
    state.SkipWithError("python3 -m http.server did not start");
    return;
  }
  const std::string static_url = "http://127.0.0.1:" + std::to_string(static_port) + "/song.mp3";
  for (auto _ : state) {
    std::vector<double> ours, theirs;
    for (int round = 0; round < s.throughput_rounds;
         ++round) {  // alternating, so contention hits both
      ours.push_back(curl_speed(catalog_url));
      theirs.push_back(curl_speed(static_url));
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    // Median at index size / 2: with 9 rounds this is index 4, and with 1 round index 0.
    const double our_median = ours[ours.size() / 2], their_median = theirs[theirs.size() / 2];
    state.counters["catalog_mb_per_s"] = our_median / (1 << 20);
    state.counters["http_server_mb_per_s"] = their_median / (1 << 20);
    // Above 1 means the catalog downloaded faster; 0 when the static server's speed read as 0.
    state.counters["ratio"] = their_median > 0 ? our_median / their_median : 0;
  }
}
BENCHMARK(BM_song_download_against_a_static_server)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace sonvela::catalog::bench

// smoke is set before any benchmark calls scale(), and curl_global_init runs before any thread
// uses libcurl. With SIGPIPE ignored, writes to closed sockets return errors instead of ending the
// process.
int main(int argc, char** argv) {
  sonvela::catalog::bench::smoke = sonvela::bench::smoke_run();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  ::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
