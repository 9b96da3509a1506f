#pragma once
// Small real song files for tests and benchmarks: silent MP3 and WAV audio
// that TagLib and FFmpeg accept, tagged through TagLib.

#include <optional>
#include <string>

namespace sonvela::catalog::testing {

struct SongTags {
  std::string title;                   // UTF-8; empty writes no title
  std::string artist;                  // UTF-8; empty writes no artist
  std::string album;                   // UTF-8; empty writes no album
  std::string album_artist;            // UTF-8; empty writes none
  std::string genre;                   // UTF-8; empty writes none
  unsigned year = 0;                   // 0 writes none
  unsigned track = 0;                  // 0 writes none
  std::string disc;                    // "1/2" and the like; empty writes none
  std::optional<std::string> lyrics;   // embedded unsynchronised lyrics
  std::optional<std::string> picture;  // embedded front cover bytes
  // Title bytes stored as they are in a frame marked Latin-1, the way old
  // Chinese taggers wrote GBK (used instead of title when set).
  std::optional<std::string> raw_latin1_title;
};

// Tags with just a title and a singer.
inline SongTags titled(std::string title, std::string artist = {}) {
  SongTags tags;
  tags.title = std::move(title);
  tags.artist = std::move(artist);
  return tags;
}

// About `seconds` of MPEG-1 Layer III silence (44.1 kHz, 128 kbit/s) with an
// ID3v2 tag.
void write_mp3(const std::string& path, const SongTags& tags, double seconds = 1.0);

// 16-bit mono PCM silence with an ID3v2 chunk.
void write_wav(const std::string& path, const SongTags& tags, double seconds = 0.5);

// Bytes of a file, or the empty string.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// A fresh empty folder under the system's temporary folder, removed by the
// returned object's destructor.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace sonvela::catalog::testing
