// Arbitrary response header text through the response-header collector,
// cookie collection and merging, and the whole of web_request on an object
// that answers with that text. Input: response header bytes, then after the
// first NUL byte the caller's old cookie text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web/response_header_lines.h"
#include "web/web_request.h"

namespace {

using namespace sonvela;
using namespace sonvela::web;

// Answers every request with the fuzzed header text.
class CannedRequestObject : public HttpRequestObject {
 public:
  explicit CannedRequestObject(Text headers) : headers_(std::move(headers)) {}
  void SetTimeouts(int, int, int, int) override {}
  void SetProxy(int, const Text&) override {}
  void Open(const Text&, const Text&, bool) override {}
  void Option(int, int) override {}
  void SetRequestHeader(const Text&, const Text&) override {}
  void Send(const Text&) override {}
  void Send(const Bytes&) override {}
  Bytes ResponseBody() override { return Bytes{'o', 'k'}; }
  Text GetAllResponseHeaders() override { return headers_; }
  int Status() override { return 200; }

 private:
  Text headers_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view raw_headers = input.substr(0, nul);
  const Text old_cookies(nul == std::string_view::npos ? std::string_view()
                                                       : input.substr(nul + 1));

  // As libcurl hands the lines over: one call per line, each with its LF.
  ResponseHeaderLines lines;
  for (std::size_t start = 0; start < raw_headers.size();) {
    std::size_t end = raw_headers.find('\n', start);
    end = end == std::string_view::npos ? raw_headers.size() : end + 1;
    lines.add(raw_headers.substr(start, end - start));
    start = end;
  }

  for (const Text& headers : {lines.text(), Text(raw_headers)}) {
    const Text collected = collect_response_cookies(headers);
    Text cookies = old_cookies;
    const Text merged = merge_cookies(cookies, collected);
    if (!(merged == cookies)) __builtin_trap();

    CannedRequestObject object(headers);
    Text caller_cookies = old_cookies;
    Text response_cookies;
    const Bytes body = web_request({.url = "http://h.test/",
                                    .cookies = &caller_cookies,
                                    .response_cookies = &response_cookies,
                                    .request_object = &object});
    if (!(response_cookies == merged) || !(caller_cookies == merged) || body.size() != 2)
      __builtin_trap();
  }
  return 0;
}
