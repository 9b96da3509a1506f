#include "catalog/track_files.h"

#include "catalog/audio_tags.h"
#include "catalog/lyrics_text.h"
#include "catalog/small_file.h"

#include <unistd.h>

#include <cstdint>

namespace sonvela::catalog {

std::optional<std::string> load_track_lyrics(const LibraryFiles& files, const Library& library,
                                             const Track& track) {
  if (track.lyrics == LyricsSource::sidecar) {
    if (const auto path = library.lyrics_path(track)) {
      if (const auto file = files.open(*path)) {
        if (const auto bytes = read_small_file(file->handle.get(), kMaxLyricsFileBytes)) {
          if (auto lyrics = lyrics_from_file_bytes(*bytes)) return lyrics;
        }
      }
    }
  }
  // A sidecar that vanished since the scan falls back to the tag as well.
  if (track.lyrics != LyricsSource::none) {
    if (const auto song = open_track_file(files, library, track)) {
      if (const auto embedded = read_embedded_lyrics(song->handle.get())) {
        if (embedded->size() <= kMaxLyricsFileBytes) return normalize_lyrics(*embedded);
      }
    }
  }
  return std::nullopt;
}

std::optional<OpenedFile> open_track_file(const LibraryFiles& files, const Library& library,
                                          const Track& track) {
  return files.open(library.track_path(track));
}

std::vector<CoverFile> open_track_covers(const LibraryFiles& files, const Library& library,
                                         const Track& track) {
  std::vector<CoverFile> covers;
  if (track.cover == CoverSource::embedded) {
    if (auto song = open_track_file(files, library, track))
      covers.push_back({std::move(*song), true});
  }
  // A tag that lost its picture since the scan falls back to the folder's cover.
  if (track.cover != CoverSource::none) {
    if (const auto path = library.folder_cover_path(track)) {
      if (auto file = files.open(*path)) covers.push_back({std::move(*file), false});
    }
  }
  return covers;
}

namespace {

// Room in a tag for what surrounds its picture (text frames, lyrics).
constexpr std::uint64_t kTagBytesBesidePicture = 4 << 20;

// The size an ID3v2 tag at the start of the file declares (its header's
// four 7-bit bytes), or 0 when the file starts with none. Read before TagLib
// loads the whole tag into memory.
std::uint64_t leading_id3v2_size(int fd) {
  unsigned char header[10] = {};
  if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return 0;
  if (header[0] != 'I' || header[1] != 'D' || header[2] != '3') return 0;
  std::uint64_t size = 0;
  for (int i = 6; i < 10; ++i) size = (size << 7) | (header[i] & 0x7F);
  return size;
}

}  // namespace

std::optional<std::string> read_cover_bytes(const CoverFile& cover) {
  if (!cover.embedded) return read_small_file(cover.file.handle.get(), kMaxCoverFileBytes);
  // A tag too large to hold an acceptable picture is not read at all.
  if (leading_id3v2_size(cover.file.handle.get()) > kMaxCoverFileBytes + kTagBytesBesidePicture) {
    return std::nullopt;
  }
  auto picture = read_embedded_picture(cover.file.handle.get());
  if (picture && picture->size() > kMaxCoverFileBytes) return std::nullopt;
  return picture;
}

}  // namespace sonvela::catalog
