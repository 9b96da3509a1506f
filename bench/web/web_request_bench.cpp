// The search's form POST to a loopback server: web_request against the
// physical floor, a minimal libcurl program that reuses nothing (a fresh
// handle and a fresh connection per request), and resident memory across
// 1,000 calls.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "web/web_request.h"

namespace sonvela::web {
namespace {

// The number of iterations for each form-post benchmark, and the number of inner calls after the
// warm-up in the resident-memory run.
constexpr int kCalls = 1000;
// Both clients send this same form body, so the two timings differ only in the client code around
// it.
const char* const kBody = "input=%E6%8A%96%E9%9F%B3%E7%83%AD%E6%AD%8C&filter=name&type=qq&page=1";

// A loopback search service answering every POST with the same JSON text.
class SearchService {
 public:
  // The server binds to a free loopback port before listening starts, so port_ is already known
  // when url() and host() are first called. The loop then polls until the listener runs, so the
  // first request cannot race it.
  SearchService() {
    server_.set_tcp_nodelay(true);
    server_.Post("/music/so/", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(answer_, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() must come first: listen_after_bind blocks the thread until the server stops, so joining
  // first would wait forever.
  ~SearchService() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/music/so/"; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  // This answer of about 3 KB is sent for every POST; the handler reads it through the captured
  // this.
  std::string answer_ = std::string("{\"data\":[") + std::string(3000, 'x') + "],\"code\":200}";
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// A function-local static, so all benchmarks share one server. It starts on first use and stops
// when the program exits.
SearchService& service() {
  static SearchService s;
  return s;
}

// These header lines are shared by both clients. search_template joins them into request text for
// web_request, and post_with_minimal_curl hands them to libcurl one by one.
std::vector<std::string> template_lines(const std::string& host) {
  return {"Host: " + host,
          "Connection: keep-alive",
          "Content-Length: 42",
          "Accept: application/json, text/javascript, */*; q=0.01",
          "Origin: http://" + host,
          "X-Requested-With: XMLHttpRequest",
          "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
          "Chrome/55.0.2883.87 Safari/537.36",
          "Content-Type: application/x-www-form-urlencoded; charset=UTF-8",
          "Referer: http://" + host + "/music/so/",
          "Accept-Encoding: gzip, deflate",
          "Accept-Language: zh-CN,zh;q=0.8"};
}

// The request line is followed by each template line, all joined with CRLF and with no trailing
// blank line.
Text search_template(const std::string& host) {
  std::string text = "POST /music/so/ HTTP/1.1";
  for (const auto& line : template_lines(host)) text += "\r\n" + line;
  return text;
}

// headers is a copy, because web_request gets a non-const pointer to it; the template therefore
// stays the same across calls.
Bytes post_with_web_request(const std::string& url, const Text& header_template) {
  Text headers = header_template;
  return web_request(url, 1, kBody, &headers);
}

// The same request through libcurl directly, nothing kept between calls.
size_t post_with_minimal_curl(const std::string& url, const std::vector<std::string>& lines) {
  // A new handle each call means no connection or setting is reused between calls.
  CURL* h = curl_easy_init();
  curl_slist* list = nullptr;
  // A line is dropped when it starts with either prefix (rfind at position 0 is a prefix test).
  // libcurl derives the body length from POSTFIELDS, and CURLOPT_ACCEPT_ENCODING sends its own
  // Accept-Encoding and decodes the answer.
  for (const auto& line : lines)
    if (line.rfind("Content-Length", 0) != 0 && line.rfind("Accept-Encoding", 0) != 0)
      list = curl_slist_append(list, line.c_str());
  std::string body;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, kBody);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(
      h, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* out) {
        static_cast<std::string*>(out)->append(d, s * n);
        return s * n;
      });
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_perform(h);
  curl_easy_cleanup(h);
  curl_slist_free_all(list);
  // The size of the decoded body gives DoNotOptimize a result that depends on the transfer.
  return body.size();
}

// For an even count the upper middle is taken: for 4 sorted values it is index 2. An empty vector
// gives 0.
double median_us(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

template <typename F>
double timed_us(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_FormPost_WebRequest(benchmark::State& state) {
  const std::string url = service().url();
  const Text headers = search_template(service().host());
  for (auto _ : state) benchmark::DoNotOptimize(post_with_web_request(url, headers));
}
// A fixed iteration count makes both clients send exactly kCalls requests.
BENCHMARK(BM_FormPost_WebRequest)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

void BM_FormPost_MinimalCurl(benchmark::State& state) {
  const std::string url = service().url();
  const auto lines = template_lines(service().host());
  for (auto _ : state) benchmark::DoNotOptimize(post_with_minimal_curl(url, lines));
}
BENCHMARK(BM_FormPost_MinimalCurl)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

// Both, interleaved call by call so that drift in the machine hits both
// alike; the counters are the median of single calls and their ratio.
void BM_FormPost_MedianRatio(benchmark::State& state) {
  const std::string url = service().url();
  const Text headers = search_template(service().host());
  const auto lines = template_lines(service().host());
  std::vector<double> ours, floor;
  for (auto _ : state) {
    ours.push_back(
        timed_us([&] { benchmark::DoNotOptimize(post_with_web_request(url, headers)); }));
    floor.push_back(
        timed_us([&] { benchmark::DoNotOptimize(post_with_minimal_curl(url, lines)); }));
  }
  state.counters["web_request_median_us"] = median_us(ours);
  state.counters["minimal_curl_median_us"] = median_us(floor);
  // The divisor is at least 1e-9, so a zero floor median cannot divide by zero. Example: medians
  // of 120 and 100 µs give a ratio of 1.2.
  state.counters["ratio"] = median_us(ours) / std::max(median_us(floor), 1e-9);
}
BENCHMARK(BM_FormPost_MedianRatio)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

// The second field of /proc/self/statm is resident pages. It is scaled by the page size in KiB,
// e.g. 4096-byte pages give 4 KiB per page.
long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Resident memory after a warm-up and after 1,000 more calls: flat when the
// calls leak nothing.
void BM_FormPost_ResidentMemory(benchmark::State& state) {
  const std::string url = service().url();
  const Text headers = search_template(service().host());
  // The warm-up calls let one-time allocations settle before the baseline is read.
  for (int i = 0; i < 100; ++i) post_with_web_request(url, headers);
  const long before = resident_kib();
  for (auto _ : state)
    for (int i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(post_with_web_request(url, headers));
  const long after = resident_kib();
  state.counters["rss_before_kib"] = static_cast<double>(before);
  state.counters["rss_growth_kib"] = static_cast<double>(after - before);
}
// A single state iteration wraps the inner loop of kCalls calls, so before and after bracket
// exactly those calls.
BENCHMARK(BM_FormPost_ResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sonvela::web
