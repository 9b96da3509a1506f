#pragma once
// A loopback search service that records every request and answers with a
// canned body, and search controls that record what the worker does.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/search_controls.h"

namespace sonvela::search::testing {

struct RecordedRequest {
  std::string method, path, body;
  std::map<std::string, std::string> headers;
};

class RecordingServer {
 public:
  using Responder = std::function<void(const httplib::Request&, httplib::Response&)>;
  RecordingServer();
  ~RecordingServer();
  void respond_with(Responder responder);
  void respond_with_body(std::string body);
  // Holds every request until release() (or the server's end): a service
  // that never answers.
  void stall();
  void release();
  std::vector<RecordedRequest> requests();
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  Responder responder_;
  std::mutex gate_mutex_;
  std::condition_variable gate_;
  bool released_ = false;
  int port_ = 0;
  std::thread thread_;
};

// A JSON result in the service's layout.
std::string result_json(int n, const std::string& lrc = "\"[00:01.00]la\\r\\n\"");
std::string page_json(int first, int count);

// A port on 127.0.0.1 where nothing listens.
int refused_port();

class RecordingControls : public SearchControls {
 public:
  std::mutex mutex;
  Text keyword = "\xB6\xB6\xD2\xF4\xC8\xC8\xB8\xE8";
  Platform checked = Platform::QQ;
  bool keyword_enabled = true, search_enabled = true, load_enabled = false;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> messages;
  std::vector<std::string> log;

  Text keyword_text() override;
  bool is_platform_checked(Platform p) override;
  void set_keyword_enabled(bool e) override;
  void set_search_enabled(bool e) override;
  void set_load_enabled(bool e) override;
  bool is_load_enabled() override;
  void save_focus() override;
  void restore_focus() override;
  void delete_all_rows() override;
  int append_row() override;
  void set_cell(int row, int column, const Text& text) override;
  int message_box(const Text& text, int style) override;
};

}  // namespace sonvela::search::testing
