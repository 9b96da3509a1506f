#pragma once
// A folder of real song files made at run time, indexed by sonvela-catalog
// and served by it in this process on 127.0.0.1 and a free port: the search
// service and media host the window's end-to-end tests and benchmarks talk to.

#include <functional>
#include <memory>
#include <string>

namespace sonvela::catalog {
struct ScanResult;
namespace testing {
class RunningCatalog;
class TemporaryFolder;
}  // namespace testing
}  // namespace sonvela::catalog

namespace sonvela::app::testing {

// The window's default keyword, in UTF-8.
inline constexpr const char* kDefaultKeyword = "抖音热歌";

class ServedLibrary {
 public:
  // `fill` writes the songs into the folder it is given; the folder is then
  // scanned and served.
  explicit ServedLibrary(const std::function<void(const std::string& root)>& fill);
  ~ServedLibrary();
  ServedLibrary(const ServedLibrary&) = delete;
  ServedLibrary& operator=(const ServedLibrary&) = delete;

  std::string host() const;  // "127.0.0.1:port", as the client names its service
  const std::string& root() const;
  std::size_t songs() const;

 private:
  std::unique_ptr<catalog::testing::TemporaryFolder> folder_;
  std::unique_ptr<catalog::ScanResult> scan_;
  std::unique_ptr<catalog::testing::RunningCatalog> catalog_;
};

// `count` short silent songs titled "<kDefaultKeyword> 01", "... 02" and so
// on by "歌手" in `root`/hot, and two songs the keyword does not find.
void write_keyword_songs(const std::string& root, int count);

// A tagged MP3 of a 440 Hz tone made by ffmpeg, `seconds` long; false when
// ffmpeg failed.
bool write_tone_mp3(const std::string& path, const std::string& title, const std::string& singer,
                    double seconds);

// A PNG picture of one colour (0xRRGGBB).
std::string solid_png(unsigned rgb, int width = 40, int height = 30);

}  // namespace sonvela::app::testing
