#pragma once
// A track's files opened for serving: the song itself, its lyrics and the
// file its cover comes from, read from disk when a request needs them, so the
// index itself stays small and always shows the files' current content. Every
// file goes through LibraryFiles: only regular files beneath the library's
// top folders are opened.

#include "catalog/library.h"
#include "catalog/library_files.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::catalog {

// Side files beyond these sizes are not lyrics or covers worth sending.
inline constexpr std::size_t kMaxLyricsFileBytes = 1 << 20;
inline constexpr std::size_t kMaxCoverFileBytes = 16 << 20;

// The track's lyrics as UTF-8 LRC text with CR LF line ends (the sidecar
// .lrc first, then the embedded tag); nullopt when it has none.
std::optional<std::string> load_track_lyrics(const LibraryFiles& files, const Library& library,
                                             const Track& track);

// The song file, open for reading.
std::optional<OpenedFile> open_track_file(const LibraryFiles& files, const Library& library,
                                          const Track& track);

// Where a track's cover picture is read from: the song's own tag or the
// folder's cover file.
struct CoverFile {
  OpenedFile file;
  bool embedded = false;
};

// The track's cover sources that open, in the order they are tried: the
// embedded picture first, then the folder's cover file.
std::vector<CoverFile> open_track_covers(const LibraryFiles& files, const Library& library,
                                         const Track& track);

// The encoded picture held by `cover` (at most kMaxCoverFileBytes), or
// nullopt when there is none or it is larger.
std::optional<std::string> read_cover_bytes(const CoverFile& cover);

}  // namespace sonvela::catalog
