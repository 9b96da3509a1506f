#include "recording_request_object.h"

namespace sonvela::web::testing {

namespace {
std::string join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '|';
    out += p;
  }
  return out;
}
}  // namespace

void RecordingRequestObject::SetTimeouts(int r, int c, int s, int v) {
  calls.push_back(join(
      {"SetTimeouts", std::to_string(r), std::to_string(c), std::to_string(s), std::to_string(v)}));
}
void RecordingRequestObject::SetProxy(int setting, const Text& proxy) {
  calls.push_back(join({"SetProxy", std::to_string(setting), proxy.str()}));
}
void RecordingRequestObject::Open(const Text& verb, const Text& url, bool async) {
  calls.push_back(join({"Open", verb.str(), url.str(), async ? "true" : "false"}));
}
void RecordingRequestObject::Option(int index, int value) {
  calls.push_back(join({"Option", std::to_string(index), std::to_string(value)}));
}
void RecordingRequestObject::SetRequestHeader(const Text& name, const Text& value) {
  calls.push_back(join({"SetRequestHeader", name.str(), value.str()}));
}
void RecordingRequestObject::Send(const Text& body) {
  calls.push_back(join({"Send text", body.str()}));
}
void RecordingRequestObject::Send(const Bytes& body) {
  calls.push_back(join({"Send bytes", std::string(body.begin(), body.end())}));
}
Bytes RecordingRequestObject::ResponseBody() {
  calls.emplace_back("ResponseBody");
  return response_body;
}
Text RecordingRequestObject::GetAllResponseHeaders() {
  calls.emplace_back("GetAllResponseHeaders");
  return response_headers;
}
int RecordingRequestObject::Status() {
  calls.emplace_back("Status");
  return status;
}

std::vector<std::string> RecordingRequestObject::headers_set() const {
  std::vector<std::string> out;
  const std::string prefix = "SetRequestHeader|";
  for (const auto& c : calls)
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c.substr(prefix.size()));
  return out;
}

}  // namespace sonvela::web::testing
