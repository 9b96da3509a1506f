// Arbitrary bytes as a remote Subsonic server's answer: reading never throws
// or crashes, every song read has an id, and lyrics come out as CR LF lines.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalog/bridge/remote_answer.h"

namespace {

void check_lines(const std::optional<std::string>& lyrics) {
  if (!lyrics) return;
  const std::string& text = *lyrics;
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) std::abort();
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    if (at == 0 || text[at - 1] != '\r') std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sonvela::catalog::bridge;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto answer = read_subsonic_answer(body);
  if (!answer.ok()) {
    if (answer.error().message.empty()) std::abort();
    return 0;
  }
  is_open_subsonic(answer.value());
  for (const RemoteSong& song : songs_of_search3(answer.value())) {
    if (song.id.empty() || song.duration_seconds < 0) std::abort();
  }
  check_lines(lyrics_of_structured(answer.value()));
  check_lines(lyrics_of_plain(answer.value()));
  return 0;
}
