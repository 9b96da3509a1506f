// The Subsonic routes as a client this project did not write sees them: the
// npm package subsonic-api (pinned in package.json here) asks the catalog
// for ping, search3, getAlbum, a stream with a range and a cover.

#include "subsonic_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace sonvela::catalog {
namespace {

// Runs the command through the shell with popen and collects everything it writes to standard
// output. A failed popen gives an empty string, and the parse in the test then turns that into a
// failed assertion. Standard error is not captured, and the exit status from pclose is ignored.
std::string run_and_read(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  // Reads 4096-byte chunks until fread returns 0 at the end of the stream.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, got);
  ::pclose(pipe);
  return output;
}

TEST(SubsonicPeer, AnOutsideClientBrowsesSearchesStreamsAndShowsCovers) {
  const char* node = std::getenv("SONVELA_NODE");
  const char* script = std::getenv("SONVELA_PEER_SCRIPT");
  // Both variables come from the test runner's environment. Run by hand without them, the test
  // stops here with the hint.
  ASSERT_TRUE(node != nullptr && script != nullptr) << "run through ctest";
  const auto modules =
      std::filesystem::path(script).parent_path() / "node_modules" / "subsonic-api";
  ASSERT_TRUE(std::filesystem::exists(modules))
      << "the client package is missing: run `npm ci` in " << modules.parent_path().parent_path();

  const testing::SubsonicFixture fixture;
  const std::string url = "http://127.0.0.1:" + std::to_string(fixture.catalog().port());
  // The script gets the base URL, the user and the password as three shell arguments. Only the
  // script path is quoted. The script must print a single JSON object holding what it saw.
  const std::string output =
      run_and_read(std::string(node) + " '" + script + "' " + url + " " + testing::kSubsonicUser +
                   " " + testing::kSubsonicPassword);
  // Parsing with exceptions off yields a discarded value on malformed output, so is_object fails
  // and the raw output is printed instead of throwing.
  const auto seen = nlohmann::json::parse(output, nullptr, false);
  ASSERT_TRUE(seen.is_object()) << output;
  EXPECT_EQ(seen["ping"], "ok");
  EXPECT_EQ(seen["wrongPassword"], 40);
  EXPECT_EQ(seen["searchTitle"], "Night Song");
  EXPECT_EQ(seen["albumSongs"], nlohmann::json::array({"Morning", "Night Song", "Encore"}));
  // The expected Content-Range total is the fixture file's real size on disk, so it follows the
  // file rather than a fixed number.
  const auto size = std::filesystem::file_size(fixture.root() + "/blue/b-night.mp3");
  EXPECT_EQ(seen["streamStatus"], 206);
  EXPECT_EQ(seen["streamContentRange"], "bytes 10-19/" + std::to_string(size));
  EXPECT_EQ(seen["streamBytes"], 10);
  EXPECT_EQ(seen["coverType"], "image/jpeg");
  EXPECT_EQ(seen["coverIsJpeg"], true);
}

}  // namespace
}  // namespace sonvela::catalog
