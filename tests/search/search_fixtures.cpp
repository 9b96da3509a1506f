#include "search_fixtures.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sonvela::search::testing {

RecordingServer::RecordingServer() {
  respond_with_body(R"({"code":200,"error":"","data":[]})");
  server_.Post("/music/so/", [this](const httplib::Request& req, httplib::Response& res) {
    Responder responder;
    {
      std::lock_guard lock(mutex_);
      RecordedRequest r{req.method, req.path, req.body, {}};
      for (const auto& [k, v] : req.headers) r.headers[k] = v;
      requests_.push_back(std::move(r));
      responder = responder_;
    }
    responder(req, res);
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

RecordingServer::~RecordingServer() {
  release();
  server_.stop();
  thread_.join();
}

void RecordingServer::respond_with(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void RecordingServer::respond_with_body(std::string body) {
  respond_with([body](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/json");
  });
}

void RecordingServer::stall() {
  {
    std::lock_guard lock(gate_mutex_);
    released_ = false;
  }
  respond_with([this](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(gate_mutex_);
    gate_.wait(lock, [this] { return released_; });
    res.set_content(page_json(1, 10), "application/json");
  });
}

void RecordingServer::release() {
  {
    std::lock_guard lock(gate_mutex_);
    released_ = true;
  }
  gate_.notify_all();
}

int refused_port() {
  // Bound and closed again: nothing listens there now.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  ::close(fd);
  return ntohs(addr.sin_port);
}

std::vector<RecordedRequest> RecordingServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string result_json(int n, const std::string& lrc) {
  const std::string id = std::to_string(n);
  return R"({"id":")" + id + R"(","title":"Song \u6296)" + id + R"(","author":"Singer )" + id +
         R"(","lrc":)" + lrc + R"(,"url":"http:\/\/127.0.0.1\/media\/)" + id +
         R"(","pic":"http:\/\/127.0.0.1\/cover\/)" + id + R"("})";
}

std::string page_json(int first, int count) {
  std::string data;
  for (int i = 0; i < count; ++i) data += (i ? "," : "") + result_json(first + i);
  return R"({"code":200,"error":"","data":[)" + data + "]}";
}

Text RecordingControls::keyword_text() {
  std::lock_guard lock(mutex);
  log.push_back("read keyword");
  return keyword;
}
bool RecordingControls::is_platform_checked(Platform p) {
  std::lock_guard lock(mutex);
  return p == checked;
}
void RecordingControls::set_keyword_enabled(bool e) {
  std::lock_guard lock(mutex);
  keyword_enabled = e;
  log.push_back(e ? "enable keyword" : "disable keyword");
}
void RecordingControls::set_search_enabled(bool e) {
  std::lock_guard lock(mutex);
  search_enabled = e;
  log.push_back(e ? "enable search" : "disable search");
}
void RecordingControls::set_load_enabled(bool e) {
  std::lock_guard lock(mutex);
  load_enabled = e;
  log.push_back(e ? "enable load" : "disable load");
}
void RecordingControls::delete_all_rows() {
  std::lock_guard lock(mutex);
  rows.clear();
  log.push_back("clear");
}
bool RecordingControls::is_load_enabled() {
  std::lock_guard lock(mutex);
  return load_enabled;
}
void RecordingControls::save_focus() {
  std::lock_guard lock(mutex);
  log.push_back("save focus");
}
void RecordingControls::restore_focus() {
  std::lock_guard lock(mutex);
  log.push_back("restore focus");
}
int RecordingControls::append_row() {
  std::lock_guard lock(mutex);
  rows.emplace_back(6);
  return static_cast<int>(rows.size()) - 1;
}
void RecordingControls::set_cell(int row, int column, const Text& text) {
  std::lock_guard lock(mutex);
  rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) = text.str();
}
int RecordingControls::message_box(const Text& text, int style) {
  std::lock_guard lock(mutex);
  messages.push_back(std::to_string(style) + " " + text.str());
  return 0;
}

}  // namespace sonvela::search::testing
