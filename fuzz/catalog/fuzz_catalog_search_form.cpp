// Arbitrary form bodies and query strings against a small index: the answer
// is always ASCII JSON with a known status, whatever arrives.

#include "catalog/library.h"
#include "catalog/search_answer.h"
#include "catalog/track_id.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

const sonvela::catalog::Library& fuzz_library() {
  static const sonvela::catalog::Library library = [] {
    using namespace sonvela::catalog;
    Library built;
    const auto folder = built.add_folder(Folder{"/nonexistent", "", ""});
    const char* titles[][2] = {{"抖音热歌 晚风", "晨曦乐队"},
                               {"Summer Breeze", "Aurora"},
                               {"null, \"x\" / \\ %20", "🎵"},
                               {"Straße", "ΣΊΣΥΦΟΣ"},
                               {"a", ""}};
    for (int i = 0; i < 25; ++i) {
      Track track;
      track.id = track_id_for_path(std::to_string(i));
      track.folder = folder;
      track.file_name = std::to_string(i) + ".mp3";
      track.title = titles[i % 5][0];
      track.singer = titles[i % 5][1];
      built.add_track(std::move(track));
    }
    built.finish();
    return built;
  }();
  return library;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view form(reinterpret_cast<const char*>(data), size);
  static const sonvela::catalog::LibraryFiles files({});  // the fuzz library has no files on disk
  const auto answer =
      sonvela::catalog::answer_search(fuzz_library(), files, form, "http://127.0.0.1:8531");
  if (answer.status != 200 && answer.status != 400) std::abort();
  for (const char c : answer.body) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\n' || c == '\r') std::abort();
  }
  const auto document = nlohmann::json::parse(answer.body, nullptr, false);
  if (document.is_discarded() || document.at("code") != answer.status) std::abort();
  if (document.at("data").size() > sonvela::catalog::kResultsPerPage) std::abort();
  return 0;
}
