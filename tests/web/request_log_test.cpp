// The diagnostic log's lines for web requests: what they name, and the
// secrets they never carry.

#include "web/request_log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "recording_request_object.h"
#include "web/web_request.h"

namespace sonvela::web {
namespace {

TEST(RequestLog, AddressesLoseUserInformationQueryAndFragment) {
  const struct {
    const char* url;
    const char* logged;
  } cases[] = {
      {"http://127.0.0.1:8531/music/so/", "http://127.0.0.1:8531/music/so/"},
      {"http://user:secret@host.test/a/b?token=secret#part", "http://host.test/a/b"},
      {"https://user@host.test", "https://host.test"},
      {"http://host.test/x@y", "http://host.test/x@y"},  // an @ in the path is no user information
      {"not a url?q", "not a url"},
  };
  for (const auto& c : cases) EXPECT_EQ(loggable_url(c.url), c.logged) << c.url;
}

// Runs in a child process (the log setting is read once per process): with
// SONVELA_LOG=1, one request with a cookie, proxy credentials and a body;
// standard error goes to a file, which must name the request and its
// outcome and hold none of the secrets. Exits 0 when it does.
void log_one_request_and_check() {
  char path[] = "/tmp/sonvela-request-log-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) std::_Exit(2);
  ::unlink(path);
  ::dup2(fd, STDERR_FILENO);
  ::setenv("SONVELA_LOG", "1", 1);

  testing::RecordingRequestObject object;
  object.status = 200;
  object.response_body = Bytes{'o', 'k'};
  Text cookies = "session=cookie-secret";
  web_request({.url = "http://user:url-secret@host.test/music/so/?key=query-secret",
               .method = 1,
               .body_text = "input=body-secret",
               .cookies = &cookies,
               .proxy = "127.0.0.1:3128",
               .proxy_user = "proxy-user",
               .proxy_password = "password-secret",
               .request_object = &object});

  std::string logged(4096, '\0');
  const ssize_t n = ::pread(fd, logged.data(), logged.size(), 0);
  logged.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  for (const char* secret : {"secret", "proxy-user", "Cookie", "input="})
    if (logged.find(secret) != std::string::npos) std::_Exit(3);
  const bool named =
      logged.find("sonvela: web request: POST http://host.test/music/so/\n") != std::string::npos &&
      logged.find("sonvela: web response: POST http://host.test/music/so/ status 200, 2 bytes") !=
          std::string::npos;
  std::_Exit(named ? 0 : 4);
}

TEST(RequestLog, NamesTheRequestAndItsOutcomeWithoutSecrets) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(log_one_request_and_check(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sonvela::web
