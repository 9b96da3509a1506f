// The private temporary directory and writing the carried engine into it.

#include "player/engine_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>

#include "platform/private_directory.h"
#include "player/player_engine.h"
#include "resources/engine_library_image.h"

namespace sonvela::player {
namespace {

namespace fs = std::filesystem;

// The whole file as bytes, or empty if it cannot be opened.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// lstat reports on a symbolic link itself, not its target. Masking with 07777 keeps the permission
// and special bits and drops the file type. A failed lstat leaves st zeroed, so the result is 0.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Each test gets a fresh root directory as TMPDIR and has no XDG_RUNTIME_DIR, so directory lookups
// land under root. TearDown puts back both variables as they were.
class TempEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "sonvela-player-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    // The old values are recorded before SetUp overwrites them.
    save("XDG_RUNTIME_DIR");
    save("TMPDIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", root.c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) {
      // A variable that was unset before the test is unset again, not set to an empty string.
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    std::error_code ec;
    // Gives the owner full access to root again so that remove_all can go through it.
    fs::permissions(root, fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
  }
  void save(const char* name) {
    const char* v = std::getenv(name);
    saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  // Calls chmod after mkdir because mkdir's mode is masked by the umask: with umask 022, 0770
  // would become 0750.
  std::string make_dir(const std::string& name, mode_t mode) {
    const std::string path = root + "/" + name;
    ::mkdir(path.c_str(), mode);
    ::chmod(path.c_str(), mode);
    return path;
  }

  std::string root;
  // The name expected for the private directory under TMPDIR: the prefix and the effective user
  // id.
  std::string own = "sonvela-" + std::to_string(::geteuid());
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

using PrivateTempDirectory = TempEnvironment;

TEST_F(PrivateTempDirectory, RuntimeDirectoryWhenSet) {
  const std::string runtime = make_dir("run", 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // A private runtime directory is used as it is, returned with a trailing slash.
  EXPECT_EQ(platform::private_temp_directory(), runtime + "/");
}

TEST_F(PrivateTempDirectory, OwnDirectoryUnderTmpdirOtherwise) {
  EXPECT_EQ(platform::private_temp_directory(), root + "/" + own + "/");
  // Without a runtime directory, the own directory is created owner-only.
  EXPECT_EQ(mode_of(root + "/" + own), 0700u);
  // A second call takes the directory as it is.
  EXPECT_EQ(platform::private_temp_directory(), root + "/" + own + "/");
}

TEST_F(PrivateTempDirectory, RuntimeDirectoriesThatFailTheChecksAreSkipped) {
  const std::string open_to_group = make_dir("run-group", 0770);
  const std::string readable = make_dir("run-readable", 0755);
  const std::string target = make_dir("run-target", 0700);
  const std::string link = root + "/run-link";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // Each candidate fails some check: group access, world read, a symbolic link, a relative path or
  // an empty value. Each one must fall back to the own directory.
  for (const std::string& runtime :
       {open_to_group, readable, link, std::string("relative/run"), std::string("")}) {
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(platform::private_temp_directory(), root + "/" + own + "/") << runtime;
  }
}

// Whatever else holds the name, the client makes a fresh private directory
// beside it instead of failing, and leaves the other one alone.
TEST_F(PrivateTempDirectory, OwnNameTakenGivesAFreshDirectory) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"group-writable",
       [](const std::string& p) { ::mkdir(p.c_str(), 0700), ::chmod(p.c_str(), 0770); }},
      {"world-readable",
       [](const std::string& p) { ::mkdir(p.c_str(), 0700), ::chmod(p.c_str(), 0755); }},
      {"symbolic link",
       [this](const std::string& p) {
         ASSERT_EQ(::symlink(make_dir("elsewhere", 0700).c_str(), p.c_str()), 0);
       }},
      {"a file", [](const std::string& p) { std::ofstream(p) << "x"; }},
      {"another user's",
       [](const std::string& p) {
         ::mkdir(p.c_str(), 0700);
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
         }
       }},
  };
  for (const Case& c : cases) {
    if (std::string(c.what) == "another user's" && ::geteuid() != 0)
      continue;  // needs root to give it away
    const std::string planted = root + "/" + own;
    std::error_code ec;
    // Clears what the previous case planted so that each case starts from its own plant.
    fs::remove_all(planted, ec);
    c.plant(planted);
    // Mode and owner are recorded here to show afterwards that the planted entry was left
    // untouched.
    const struct stat before = [&] {
      struct stat st {};
      ::lstat(planted.c_str(), &st);
      return st;
    }();
    const std::string fresh = platform::private_temp_directory();
    EXPECT_TRUE(fresh.starts_with(planted + "-")) << c.what << ": " << fresh;
    EXPECT_EQ(fresh.back(), '/') << c.what;
    // The trailing slash is stripped before the check, which takes a plain directory path.
    EXPECT_TRUE(platform::is_private_directory(fresh.substr(0, fresh.size() - 1))) << c.what;
    EXPECT_EQ(mode_of(fresh), 0700u) << c.what;
    // The same one for the rest of the run: the engine is written and
    // loaded in two steps.
    EXPECT_EQ(platform::private_temp_directory(), fresh) << c.what;
    // The engine directory must sit inside the fresh directory, and asking twice must give the
    // same path.
    const std::string engine = engine_library_directory();
    EXPECT_TRUE(engine.starts_with(fresh)) << c.what << ": " << engine;
    EXPECT_EQ(engine_library_directory(), engine) << c.what;
    struct stat after {};
    ::lstat(planted.c_str(), &after);
    EXPECT_EQ((std::tuple(before.st_mode, before.st_uid)),
              (std::tuple(after.st_mode, after.st_uid)))
        << c.what;
  }
}

// No private directory at all: the stop box says which one and why.
TEST_F(PrivateTempDirectory, NoneToBeHadIsExplained) {
  const std::string not_a_directory = root + "/plain-file";
  std::ofstream(not_a_directory) << "x";
  ::setenv("TMPDIR", not_a_directory.c_str(), 1);
  const platform::PrivateDirectory found = platform::find_private_temp_directory();
  EXPECT_EQ(found.path, "");
  EXPECT_EQ(found.problem, "The private directory " + not_a_directory + "/" + own +
                               " cannot be used (Not a directory), and no other can be made in " +
                               not_a_directory + " (Not a directory).");
  // The engine directory is empty and carries the same explanation.
  EXPECT_EQ(engine_library_directory(), "");
  EXPECT_EQ(engine_library_directory_problem(), found.problem);

  std::string shown;
  // The hook stores the message instead of showing it. It is cleared after init, because it refers
  // to the local `shown`.
  set_fatal_error_hook([&](const std::string& message) { shown = message; });
  PlayerEngine player;  // nowhere to look but the usual search, which has no engine
  // init returns 0 when the library cannot be loaded, and the fatal message names the library and
  // adds the directory problem.
  EXPECT_EQ(player.init(), 0);
  set_fatal_error_hook(nullptr);
  EXPECT_EQ(shown, "Cannot load the audio engine library \"bass.dll\". " + found.problem);
}

using EngineInstall = TempEnvironment;

TEST_F(EngineInstall, EngineDirectoryIsNamedByTheImageDigest) {
  const std::string directory = engine_library_directory();
  const std::string digest(resources::engine_library_digest());
  ASSERT_EQ(digest.size(), 64u);
  // A SHA-256 digest is 64 hex characters. Only its first 16 go into the directory name, under the
  // own directory.
  EXPECT_EQ(directory, root + "/" + own + "/sonvela-engine-" + digest.substr(0, 16) + "/");
  EXPECT_EQ(mode_of(directory), 0700u);
}

// The carried image must look like a real shared object: more than 4096 bytes, starting with the
// ELF magic.
TEST_F(EngineInstall, CarriedImageIsTheEngineLibrary) {
  const auto image = resources::engine_library_image();
  ASSERT_GT(image.size(), 4096u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), 4),
            "\x7f"
            "ELF");
  // The digest is that of the bytes carried.
  const std::string copy = root + "/image";
  std::ofstream(copy, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  // sha256sum prints the 64-character hex digest and then the file name, so only the first 64
  // characters are compared.
  FILE* pipe = ::popen(("sha256sum " + copy).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  ::pclose(pipe);
  EXPECT_EQ(std::string(line, 64), resources::engine_library_digest());
}

TEST_F(EngineInstall, WrittenOnceAndThenLeftAlone) {
  install_engine_library();
  const std::string path = engine_library_directory() + kEngineLibraryName;
  const auto image = resources::engine_library_image();
  ASSERT_EQ(read_all(path), std::string(reinterpret_cast<const char*>(image.data()), image.size()));
  struct stat first {};
  ASSERT_EQ(::stat(path.c_str(), &first), 0);

  install_engine_library();  // the second start
  struct stat second {};
  ASSERT_EQ(::stat(path.c_str(), &second), 0);
  // The same inode and modification time show that the second call neither rewrote nor replaced
  // the file.
  EXPECT_EQ(first.st_ino, second.st_ino);
  EXPECT_EQ(first.st_mtim.tv_nsec, second.st_mtim.tv_nsec);
  // Nothing but the library is left in the directory.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(engine_library_directory()))
    ++entries;
  // A single entry means no temporary or partial files were left behind.
  EXPECT_EQ(entries, 1);
}

TEST_F(EngineInstall, WhateverHasTheNameIsKept) {
  const std::string dir = engine_library_directory();
  const std::string path = dir + kEngineLibraryName;
  const std::uint8_t image[] = {1, 2, 3};

  // A regular file with other contents, then a directory, then a dangling symbolic link: each must
  // survive install unchanged.
  std::ofstream(path) << "an older engine";
  install_engine_library(dir, image);
  EXPECT_EQ(read_all(path), "an older engine");

  fs::remove(path);
  fs::create_directory(path);
  install_engine_library(dir, image);
  EXPECT_TRUE(fs::is_directory(path));

  fs::remove(path);
  fs::create_symlink(dir + "nowhere", path);
  install_engine_library(dir, image);
  EXPECT_TRUE(fs::is_symlink(path));
  // The link's target was not created, so nothing was written through the link.
  EXPECT_FALSE(fs::exists(dir + "nowhere"));
}

TEST_F(EngineInstall, ADifferentLibraryOfThatNameIsUsedUnchanged) {
  // Another library stands where the engine would be written (here the
  // recording stand-in): start-up keeps it and the player loads it.
  const std::string path = engine_library_directory() + kEngineLibraryName;
  // A different library is copied to the engine's name before install runs.
  fs::copy_file(FAKE_ENGINE_DIRECTORY "/bass.dll", path);
  const std::string before = read_all(path);
  install_engine_library();
  EXPECT_EQ(read_all(path), before);
  PlayerEngine player;
  // The player loads from the engine directory, and get_tags returns the text given by the copied
  // library, so that library was the one loaded.
  EXPECT_EQ(player.library_directory(), engine_library_directory());
  EXPECT_EQ(player.get_tags(11), "TAGdirectory");
}

TEST_F(EngineInstall, NothingIsWrittenWithoutADirectory) {
  const std::uint8_t image[] = {1, 2, 3};
  // An empty directory and a missing one both write nothing, and missing directories are not
  // created.
  install_engine_library("", image);
  install_engine_library(root + "/missing/", image);
  EXPECT_FALSE(fs::exists(root + "/missing"));
  EXPECT_FALSE(fs::exists(std::string(kEngineLibraryName)));  // never the current directory

  // No private directory can be had, so the start-up step writes nothing
  // anywhere.
  const std::string plain = root + "/plain-file";
  std::ofstream(plain) << "x";
  ::setenv("TMPDIR", plain.c_str(), 1);
  install_engine_library();
  EXPECT_EQ(read_all(plain), "x");
  // root holds only plain-file, which shows that install created nothing there.
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace sonvela::player
