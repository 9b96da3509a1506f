/*
 * Tests that parse_command_line turns a plain argument list, with no program name in front, into a
 * CommandLine holding folders, listen host and port, host names and Subsonic settings, and that it
 * reports problems in an error string instead of failing. listen_refusal and exposure_warning each
 * take an already parsed line and judge its listen address. music_folder_from_user_dirs reads a
 * user-dirs text against a given home path. The messages are compared in full, so rewording one
 * means changing its case here.
 */
#include "catalog/command_line.h"
#include "catalog/music_folder.h"

#include <gtest/gtest.h>

namespace sonvela::catalog {
namespace {

// Takes the vector by value so each test can pass a braced list of strings straight in.
CommandLine parse(std::vector<std::string> arguments) { return parse_command_line(arguments); }

TEST(CommandLine, DefaultsToTheClientsAddress) {
  const CommandLine line = parse({"/music"});
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.folders, (std::vector<std::string>{"/music"}));
  EXPECT_EQ(line.host, "127.0.0.1");
  EXPECT_EQ(line.port, 8531);
}

TEST(CommandLine, ReadsListenAddresses) {
  const struct {
    std::vector<std::string> arguments;
    std::string host;
    int port;
  } cases[] = {
      {{"--listen", "0.0.0.0:9000", "/m"}, "0.0.0.0", 9000},
      {{"/m", "--listen=localhost:80"}, "localhost", 80},
      {{"-l", "[::1]:8600", "/m"}, "::1", 8600},
      {{"--listen", ":8600", "/m"}, "127.0.0.1", 8600},
  };
  // The option may come before or after the folder and may be written "--listen X", "--listen=X"
  // or "-l X". Brackets around an IPv6 host are dropped, so "[::1]:8600" gives "::1". An empty
  // host, as in ":8600", falls back to 127.0.0.1.
  for (const auto& c : cases) {
    const CommandLine line = parse(c.arguments);
    EXPECT_EQ(line.error, "") << c.arguments[0];
    EXPECT_EQ(line.host, c.host);
    EXPECT_EQ(line.port, c.port);
    EXPECT_EQ(line.folders, (std::vector<std::string>{"/m"}));
  }
}

TEST(CommandLine, HelpAndMistakesAreExplained) {
  EXPECT_TRUE(parse({"/m", "-h"}).help);
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_NE(usage_text().find("--listen HOST:PORT"), std::string::npos);
  // A bare "8531" has no host part, and "::1:80" is unbracketed, so both are refused. Ports 0 and
  // 70000 fall outside 1 to 65535. --host-name takes the next argument even when it looks like a
  // folder, so "/m" is judged as a host name and refused.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--listen"}, "--listen needs HOST:PORT"},
      {{"--listen", "8531", "/m"},
       "--listen needs HOST:PORT with a port from 1 to 65535, not \"8531\""},
      {{"--listen", "h:0", "/m"},
       "--listen needs HOST:PORT with a port from 1 to 65535, not \"h:0\""},
      {{"--listen", "h:70000", "/m"},
       "--listen needs HOST:PORT with a port from 1 to 65535, not \"h:70000\""},
      {{"--listen", "::1:80", "/m"},
       "--listen needs HOST:PORT with a port from 1 to 65535, not \"::1:80\""},
      {{"--bogus", "/m"}, "unknown option --bogus"},
      {{"--host-name", "/m"}, "--host-name needs a host name such as music.home.arpa, not \"/m\""},
      {{"--host-name=a b", "/m"},
       "--host-name needs a host name such as music.home.arpa, not \"a b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.arguments).error, c.error);
  // "--" ends option reading, so a folder whose name starts with a dash is kept as a folder.
  EXPECT_EQ(parse({"--", "-odd-name"}).folders, (std::vector<std::string>{"-odd-name"}));
  // Several folders, or none (the user's music folder).
  EXPECT_EQ(parse({"/a", "/b"}).folders, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(parse({}).error, "");
  EXPECT_TRUE(parse({}).folders.empty());
}

TEST(CommandLine, SubsonicOptionsGoTogether) {
  const CommandLine serving =
      parse({"--subsonic-user", "ann", "--subsonic-password-file=/etc/pw", "/m"});
  EXPECT_EQ(serving.error, "");
  EXPECT_EQ(serving.subsonic_user, "ann");
  EXPECT_EQ(serving.subsonic_password_file, "/etc/pw");
  const CommandLine bridge = parse({"--from-subsonic", "http://nas:4040/", "--subsonic-user=ann",
                                    "--subsonic-password-file", "/etc/pw"});
  EXPECT_EQ(bridge.error, "");
  EXPECT_EQ(bridge.from_subsonic, "http://nas:4040/");
  // Giving only one of the two Subsonic options is an error. "--subsonic-user=" counts as no
  // value. An option is matched by its whole name, so "--subsonic-userx" is unknown. A bridge
  // address needs a scheme and must not come with a FOLDER.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--subsonic-user", "ann", "/m"},
       "--subsonic-user and --subsonic-password-file go together"},
      {{"--subsonic-password-file", "/pw"},
       "--subsonic-user and --subsonic-password-file go together"},
      {{"--subsonic-user"}, "--subsonic-user needs a value"},
      {{"--subsonic-user="}, "--subsonic-user needs a value"},
      {{"--subsonic-userx", "a"}, "unknown option --subsonic-userx"},
      {{"--from-subsonic", "http://nas"},
       "--from-subsonic needs --subsonic-user and --subsonic-password-file for that server"},
      {{"--from-subsonic", "nas:4040", "--subsonic-user", "a", "--subsonic-password-file", "/pw"},
       "--from-subsonic needs an http:// or https:// address, not \"nas:4040\""},
      {{"--from-subsonic", "http://nas", "--subsonic-user", "a", "--subsonic-password-file", "/pw",
        "/m"},
       "--from-subsonic serves that server's songs; leave out FOLDER"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.arguments).error, c.error) << c.arguments[0];
}

TEST(CommandLine, BeyondLoopbackOnlyWithASubsonicPassword) {
  for (const char* loopback : {"127.0.0.1:8531", "[::1]:8531", "localhost:8531"}) {
    EXPECT_EQ(listen_refusal(parse({"--listen", loopback, "/m"})), "") << loopback;
  }
  EXPECT_EQ(listen_refusal(parse({"--listen", "0.0.0.0:8531", "/m"})),
            "listening on 0.0.0.0 needs --subsonic-user NAME and --subsonic-password-file FILE");
  EXPECT_EQ(listen_refusal(parse({"--listen", "0.0.0.0:8531", "--subsonic-user", "a",
                                  "--subsonic-password-file", "/pw", "/m"})),
            "");
}

TEST(MusicFolder, ReadFromTheDesktopsUserDirsFile) {
  const struct {
    const char* text;
    const char* folder;
  } cases[] = {
      {"# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/u/Music"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n  XDG_MUSIC_DIR=\"$HOME/音乐\"", "/home/u/音乐"},
      {"XDG_MUSIC_DIR=\"/srv/music\"\n", "/srv/music"},
      {"XDG_MUSIC_DIR=\"relative/music\"\n",
       ""},                                 // the format allows only $HOME/ or absolute paths
      {"XDG_MUSIC_DIR=$HOME/Music\n", ""},  // unquoted
      {"XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", ""},
  };
  // "$HOME" is replaced by the home path given, here "/home/u". Leading spaces before the key are
  // allowed. Any entry that is not usable, or a text with no music entry, gives "".
  for (const auto& c : cases)
    EXPECT_EQ(music_folder_from_user_dirs(c.text, "/home/u"), c.folder) << c.text;
}

TEST(CommandLine, HostNamesAddToTheNamesAnswered) {
  const CommandLine line = parse({"--host-name", "music.home.arpa", "--host-name=nas.local", "/m"});
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.host_names, (std::vector<std::string>{"music.home.arpa", "nas.local"}));
  EXPECT_EQ(line.folders, (std::vector<std::string>{"/m"}));
}

TEST(CommandLine, ListeningBeyondThisMachineIsSaidOnce) {
  for (const char* loopback :
       {"127.0.0.1:8531", "localhost:8531", "[::1]:8531", "127.0.0.2:9000"}) {
    EXPECT_EQ(exposure_warning(parse({"--listen", loopback, "/m"})), "") << loopback;
  }
  EXPECT_EQ(exposure_warning(parse({"--listen", "0.0.0.0:8531", "/music"})),
            "sonvela-catalog: warning: anyone who can reach 0.0.0.0:8531 can list and download "
            "every song in "
            "/music; to keep it to this machine leave out --listen (127.0.0.1 is the default), or "
            "listen on one "
            "trusted network's address and block the port elsewhere with a firewall\n");
  for (const char* open : {"192.168.1.5:8531", "[::]:8531"}) {
    const std::string warning = exposure_warning(parse({"--listen", open, "/m"}));
    EXPECT_TRUE(warning.starts_with("sonvela-catalog: warning: anyone who can reach ")) << open;
    // The first '\n' sits at the last index, so each warning is exactly one line ending in a
    // single newline.
    EXPECT_EQ(warning.find('\n'), warning.size() - 1) << open;
  }
}

}  // namespace
}  // namespace sonvela::catalog
