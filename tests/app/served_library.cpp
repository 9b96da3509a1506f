#include "served_library.h"

#include <QBuffer>
#include <QImage>

#include <filesystem>
#include <stdexcept>

#include "catalog/fixture_files.h"
#include "catalog/library_scan.h"
#include "catalog/running_catalog.h"
#include "support/media_fixtures.h"

namespace sonvela::app::testing {

ServedLibrary::ServedLibrary(const std::function<void(const std::string& root)>& fill)
    : folder_(std::make_unique<catalog::testing::TemporaryFolder>()) {
  fill(folder_->path());
  scan_ = std::make_unique<catalog::ScanResult>(catalog::scan_library(folder_->path()));
  if (!scan_->folder_found) throw std::runtime_error("the song folder cannot be scanned");
  catalog_ =
      std::make_unique<catalog::testing::RunningCatalog>(scan_->library, scan_->skipped_files);
}

// The service stops before the index it serves goes, and both before the files.
ServedLibrary::~ServedLibrary() {
  catalog_.reset();
  scan_.reset();
}

std::string ServedLibrary::host() const { return "127.0.0.1:" + std::to_string(catalog_->port()); }
const std::string& ServedLibrary::root() const { return folder_->path(); }
std::size_t ServedLibrary::songs() const { return scan_->library.size(); }

void write_keyword_songs(const std::string& root, int count) {
  std::filesystem::create_directories(root + "/hot");
  for (int i = 1; i <= count; ++i) {
    const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    catalog::testing::write_mp3(
        root + "/hot/" + number + ".mp3",
        catalog::testing::titled(std::string(kDefaultKeyword) + " " + number, "歌手"), 0.1);
  }
  std::filesystem::create_directories(root + "/other");
  catalog::testing::write_mp3(root + "/other/a.mp3",
                              catalog::testing::titled("Quiet Song", "Nobody"), 0.1);
  catalog::testing::write_mp3(root + "/other/b.mp3", catalog::testing::titled("晚风", "晨曦乐队"),
                              0.1);
}

bool write_tone_mp3(const std::string& path, const std::string& title, const std::string& singer,
                    double seconds) {
  return sonvela::testing::run_quietly(
             {"ffmpeg",
              "-nostdin",
              "-y",
              "-f",
              "lavfi",
              "-i",
              "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds),
              "-ac",
              "2",
              "-c:a",
              "libmp3lame",
              "-b:a",
              "128k",
              "-id3v2_version",
              "3",
              "-metadata",
              "title=" + title,
              "-metadata",
              "artist=" + singer,
              path}) == 0;
}

std::string solid_png(unsigned rgb, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor::fromRgb(static_cast<QRgb>(rgb)));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

}  // namespace sonvela::app::testing
