#pragma once
// A small library for the Subsonic tests, written as real tagged files and
// scanned: an album whose disc and track order differs from its files'
// order, a compilation under its album artist, a song without tags, lyrics
// with an offset and covers. Served on 127.0.0.1 with a user and password.

#include "catalog/library_scan.h"
#include "fixture_files.h"
#include "fixture_pictures.h"
#include "running_catalog.h"

#include <filesystem>
#include <memory>
#include <string>

namespace sonvela::catalog::testing {

inline constexpr const char* kSubsonicUser = "ann";
inline constexpr const char* kSubsonicPassword = "sesame";

class SubsonicFixture {
 public:
  // `with_credentials` false: the routes are off.
  explicit SubsonicFixture(bool with_credentials = true) {
    const std::string& root = folder_.path();
    for (const char* folder : {"/blue", "/mixes", "/loose"})
      std::filesystem::create_directory(root + folder);
    SongTags encore = tagged("Encore", "Ann Lee", "Blue Hour", 1);
    encore.disc = "2/2";
    encore.picture = solid_jpeg(300, 200, 0x2244AA);
    write_mp3(root + "/blue/a-encore.mp3", encore, 0.5);
    SongTags night = tagged("Night Song", "Ann Lee", "Blue Hour", 2);
    night.disc = "1/2";
    night.year = 2019;
    night.genre = "Jazz";
    write_mp3(root + "/blue/b-night.mp3", night, 0.5);
    SongTags morning = tagged("Morning", "Ann Lee", "Blue Hour", 1);
    morning.disc = "1/2";
    write_mp3(root + "/blue/c-morning.mp3", morning, 2.0);
    write_file(root + "/blue/c-morning.lrc",
               "[ar:Ann Lee]\n[offset:500]\n[00:01.00]Hello\n[00:02.50]World\n");
    for (const char* singer : {"Bob", "Cat"}) {
      SongTags mix = tagged(std::string(singer) + " Remix", singer, "Mixes", 0);
      mix.album_artist = "Various Artists";
      write_mp3(root + "/mixes/" + singer + ".mp3", mix, 0.5);
    }
    write_mp3(root + "/loose/untagged.mp3", SongTags{}, 0.5);
    scan_ = std::make_unique<ScanResult>(scan_library(root));
    ServiceSettings settings = RunningCatalog::settings_for(scan_->library);
    if (with_credentials) settings.subsonic = {kSubsonicUser, kSubsonicPassword};
    catalog_ = std::make_unique<RunningCatalog>(scan_->library, settings);
  }

  const std::string& root() const { return folder_.path(); }
  const Library& library() const { return scan_->library; }
  const RunningCatalog& catalog() const { return *catalog_; }

 private:
  static SongTags tagged(std::string title, std::string artist, std::string album, unsigned track) {
    SongTags tags = titled(std::move(title), std::move(artist));
    tags.album = std::move(album);
    tags.track = track;
    return tags;
  }

  TemporaryFolder folder_;
  std::unique_ptr<ScanResult> scan_;
  std::unique_ptr<RunningCatalog> catalog_;
};

}  // namespace sonvela::catalog::testing
