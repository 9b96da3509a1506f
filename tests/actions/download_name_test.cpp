#include "actions/download_name.h"

#include <gtest/gtest.h>

#include <set>

using namespace sonvela::actions;

namespace {

const std::string k300Chinese = [] {
  std::string s;
  for (int i = 0; i < 100; ++i) s += "\xE6\x8A\x96";  // 300 bytes, 3 per character
  return s;
}();

}  // namespace

TEST(DownloadName, SanitisingTable) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"song.mp3", "song.mp3"},
      {"../../etc/passwd", "etcpasswd"},
      {"a/b\\c.mp3", "abc.mp3"},
      {std::string("a\0b.mp3", 7), "ab.mp3"},
      {"tab\there\x1f\x7f.mp3", "tabhere.mp3"},
      {"..", ""},
      {"....", ""},
      {" . .hidden ", "hidden"},
      {"a..b.mp3", "a..b.mp3"},
      // Cut to 200 bytes on a character boundary, the extension kept.
      {k300Chinese + ".mp3", k300Chinese.substr(0, 195) + ".mp3"},
      {std::string(300, 'x') + ".flac", std::string(195, 'x') + ".flac"},
      // An "extension" too long to be one is cut with the rest.
      {"a." + std::string(300, 'y'), "a." + std::string(198, 'y')},
  };
  for (const auto& c : cases) {
    const std::string got = sanitize_file_name(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    EXPECT_LE(got.size(), kMaxProposedNameBytes);
  }
}

TEST(DownloadName, SuggestedFromDispositionOrLink) {
  const struct {
    const char* url;
    const char* disposition;
    std::string name;
  } cases[] = {
      {"http://h/media/12", "attachment; filename=\"a b.mp3\"", "a b.mp3"},
      {"http://h/media/12", "attachment; filename*=UTF-8''%E6%8A%96.mp3; filename=\"x.mp3\"",
       "\xE6\x8A\x96.mp3"},
      {"http://h/music/%E6%8A%96%20x.flac?sig=1#t", "", "\xE6\x8A\x96 x.flac"},
      {"http://h/", "", "download"},
      {"http://h", "", "download"},
      {"http://h/a", "attachment; filename=\"../../etc/passwd\"", "etcpasswd"},
      {"http://h/a.mp3", "attachment; filename=\"...\"", "a.mp3"},
      {"http://h/%2E%2E", "", "download"},
      {"http://h/x%2F..%2Fy.mp3", "", "x..y.mp3"},
      {"http://h/a%00b.mp3", "", "ab.mp3"},
  };
  for (const auto& c : cases) EXPECT_EQ(suggested_file_name(c.url, c.disposition), c.name) << c.url;
}

TEST(DownloadName, FirstFreeName) {
  const struct {
    const char* name;
    std::set<std::string> taken;
    const char* free;
  } cases[] = {
      {"song.mp3", {}, "song.mp3"},
      {"song.mp3", {"song.mp3"}, "song (1).mp3"},
      {"song.mp3", {"song.mp3", "song (1).mp3", "song (3).mp3"}, "song (2).mp3"},
      {"README", {"README"}, "README (1)"},
      {"a.b.tar", {"a.b.tar"}, "a.b (1).tar"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(free_file_name(c.name, [&](const std::string& n) { return c.taken.count(n) > 0; }),
              c.free)
        << c.name;
  }
}

TEST(DownloadName, TemporaryNameFitsWheneverTheFinalNameDoes) {
  for (const std::size_t length : {1u, 200u, 242u, 243u, 250u, 255u}) {
    const std::string pattern = temporary_name_pattern(std::string(length, 'n'));
    EXPECT_LE(pattern.size(), kMaxFileNameBytes) << length;
    EXPECT_EQ(pattern.front(), '.');
    EXPECT_EQ(pattern.substr(pattern.size() - 12), ".XXXXXX.part");
  }
  // Cut on a character boundary: no half character before the tail.
  const std::string pattern = temporary_name_pattern(k300Chinese.substr(0, 255));
  EXPECT_EQ(pattern, "." + k300Chinese.substr(0, 240) + ".XXXXXX.part");
}
