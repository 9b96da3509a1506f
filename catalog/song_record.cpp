/*
 * Turns stored song records into a library. track_from_record maps a record's fields onto a Track,
 * and make_search_key fills in a key only where one is missing. LibraryBuilder keeps one folder
 * entry per absolute path and one key maker across all adds, so folders and folded names are
 * shared. add_from copies a track and key from another library and remaps its folder index, and
 * finish hands the library out.
 */
#include "catalog/song_record.h"

#include "catalog/search_key.h"
#include "catalog/track_id.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace sonvela::catalog {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

}  // namespace

std::string_view skip_reason_text(SkipReason reason) {
  switch (reason) {
    case SkipReason::none: return "";
    case SkipReason::unreadable: return "unreadable";
    case SkipReason::no_audio_stream: return "no audio stream";
    case SkipReason::unknown_format: return "not a known format";
  }
  return "";
}

std::string SongRecord::relative_folder() const {
  if (folder.size() <= root.size()) return {};
  // With root "/music" and folder "/music/A/B" the result is "A/B"; a root "/music/" skips no
  // extra slash.
  return folder.substr(root.size() + (root.ends_with('/') ? 0 : 1));
}

Track track_from_record(const SongRecord& record, std::uint32_t folder_index) {
  const std::string relative = record.relative_folder();
  Track track;
  // The id is hashed from the path under the root, not the absolute path.
  track.id =
      track_id_for_path(relative.empty() ? record.file_name : relative + "/" + record.file_name);
  track.folder = folder_index;
  track.file_name = record.file_name;
  track.title = record.title;
  track.singer = record.singer;
  track.album = record.album;
  track.details = record.details;
  // Seconds are clamped to the uint32 range, so times before 1970 give 0.
  track.added = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
      record.modified_ns / kNanosecondsPerSecond, 0, std::numeric_limits<std::uint32_t>::max()));
  track.format = record.format;
  // A sidecar .lrc wins over embedded lyrics, while an embedded picture wins over the folder's
  // cover.
  if (!record.lyrics_file.empty()) {
    track.lyrics = LyricsSource::sidecar;
    track.lyrics_file = record.lyrics_file;
  } else if (record.embedded_lyrics) {
    track.lyrics = LyricsSource::embedded;
  }
  if (record.embedded_picture) {
    track.cover = CoverSource::embedded;
  } else if (!record.cover_file.empty()) {
    track.cover = CoverSource::folder;
  }
  return track;
}

void make_search_key(SongRecord& record, SearchKeyMaker& maker) {
  // Skipped records and keys already read from the store are left untouched.
  if (!record.search_key.empty() || record.skipped != SkipReason::none) return;
  const Folder folder{record.folder, record.cover_file, record.relative_folder()};
  // Folder index 0 is harmless here because key_for reads only the folder's relative path, not the
  // track's folder index.
  record.search_key = maker.key_for(track_from_record(record, 0), folder);
}

LibraryBuilder::LibraryBuilder(std::size_t expected_songs)
    : key_maker_(std::make_unique<SearchKeyMaker>()) {
  library_.reserve(expected_songs);
}

LibraryBuilder::~LibraryBuilder() = default;

void LibraryBuilder::add(SongRecord& record) {
  if (record.skipped != SkipReason::none) return;
  // The 0 is a placeholder replaced by the new folder's index the first time a path is seen.
  auto [it, added] = folders_.emplace(record.folder, 0);
  if (added)
    it->second =
        library_.add_folder(Folder{record.folder, record.cover_file, record.relative_folder()});
  make_search_key(record, *key_maker_);
  Track track = track_from_record(record, it->second);
  library_.add_track(std::move(track), std::move(record.search_key));
  // Its search key was moved out above, so the record is reset to drop the rest of its text.
  record = SongRecord();  // its text now lives in the library
}

void LibraryBuilder::add_from(const Library& library, std::uint32_t index) {
  Track track = library.tracks()[index];
  const Folder& folder = library.folders()[track.folder];
  // Folders are matched by absolute path, so tracks from records and from another library share
  // folder entries.
  auto [it, added] = folders_.emplace(folder.path, 0);
  if (added) it->second = library_.add_folder(folder);
  track.folder = it->second;
  library_.add_track(std::move(track), std::string(library.search_key(index)));
}

Library LibraryBuilder::finish() {
  library_.finish();
  // The library is moved out, so the builder holds only a moved-from library afterwards.
  return std::move(library_);
}

Library library_from_records(std::vector<SongRecord>& records) {
  LibraryBuilder builder(records.size());
  for (SongRecord& record : records) builder.add(record);
  return builder.finish();
}

}  // namespace sonvela::catalog
