// The engine's diagnostic log: with SONVELA_LOG=1 every opened or refused
// stream leaves one line saying why, and no line carries a URL. The setting
// is read once per process, so the streams are opened in a child run of this
// program (the disabled test below) with the variable set and its standard
// error in a file.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "engine_test_support.h"
#include "support/loopback_server.h"

namespace sonvela::testing {
namespace {

constexpr const char* kChildUrlVariable = "SONVELA_TEST_MISSING_URL";

class DiagnosticLogChild : public NoSoundEngineTest {};

TEST_F(DiagnosticLogChild, DISABLED_OpensAndRefusesStreams) {
  const std::string garbage(2048, '\x01');
  EXPECT_EQ(open_memory(garbage), 0u);
  EXPECT_EQ(
      open_file(std::string(SONVELA_ENGINE_CORPUS) + "/fuzz_engine_decode/huge-sample-rate.wav"),
      0u);
  EXPECT_EQ(open_url(std::getenv(kChildUrlVariable)), 0u);
  EXPECT_NE(open_file(sine_fixture("wav", 0.3).path), 0u);
}

TEST(DiagnosticLog, SaysWhyEachStreamWasRefusedWithoutItsUrl) {
  LoopbackServer server;
  const std::string url = server.url("/missing.mp3") + "?token=secret";
  const std::string log = scratch_directory() + "/stderr.txt";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(file, 2);
    ::dup2(quiet, 1);  // the child's own test report
    ::setenv("SONVELA_LOG", "1", 1);
    ::setenv(kChildUrlVariable, url.c_str(), 1);
    ::execl("/proc/self/exe", "engine_test", "--gtest_also_run_disabled_tests",
            "--gtest_filter=DiagnosticLogChild.*", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string lines = read_file(log);
  EXPECT_NE(lines.find("sonvela engine: stream refused: not audio in a known container\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("sonvela engine: stream refused: 637542208 Hz, 7 channels\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("sonvela engine: url stream refused: HTTP status 404\n"), std::string::npos)
      << lines;
  EXPECT_NE(
      lines.find(
          "sonvela engine: stream 1 opened from a file: 44100 Hz, 2 channels, 13230 frames\n"),
      std::string::npos)
      << lines;
  EXPECT_EQ(lines.find("missing.mp3"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("secret"), std::string::npos) << lines;
}

}  // namespace
}  // namespace sonvela::testing
