#include "catalog/song_record.h"

#include "catalog/search_key.h"
#include "catalog/track_id.h"

#include <unordered_map>

namespace sonvela::catalog {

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
  return folder.substr(root.size() + (root.ends_with('/') ? 0 : 1));
}

Track track_from_record(const SongRecord& record, std::uint32_t folder_index) {
  const std::string relative = record.relative_folder();
  Track track;
  track.id = track_id_for_path(relative.empty() ? record.file_name : relative + "/" + record.file_name);
  track.folder = folder_index;
  track.file_name = record.file_name;
  track.title = record.title;
  track.singer = record.singer;
  track.album = record.album;
  track.format = record.format;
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
  if (!record.search_key.empty() || record.skipped != SkipReason::none) return;
  const Folder folder{record.folder, record.cover_file, record.relative_folder()};
  record.search_key = maker.key_for(track_from_record(record, 0), folder);
}

LibraryBuilder::LibraryBuilder(std::size_t expected_songs) : key_maker_(std::make_unique<SearchKeyMaker>()) {
  library_.reserve(expected_songs);
}

LibraryBuilder::~LibraryBuilder() = default;

void LibraryBuilder::add(SongRecord& record) {
  if (record.skipped != SkipReason::none) return;
  auto [it, added] = folders_.emplace(record.folder, 0);
  if (added) it->second = library_.add_folder(Folder{record.folder, record.cover_file, record.relative_folder()});
  make_search_key(record, *key_maker_);
  Track track = track_from_record(record, it->second);
  library_.add_track(std::move(track), std::move(record.search_key));
  record = SongRecord();  // its text now lives in the library
}

Library LibraryBuilder::finish() {
  library_.finish();
  return std::move(library_);
}

Library library_from_records(std::vector<SongRecord>& records) {
  LibraryBuilder builder(records.size());
  for (SongRecord& record : records) builder.add(record);
  return builder.finish();
}

std::vector<SongRecord> records_from_library(const Library& library) {
  std::vector<SongRecord> records;
  records.reserve(library.size());
  const auto& tracks = library.tracks();
  for (std::uint32_t i = 0; i < tracks.size(); ++i) {
    const Track& track = tracks[i];
    const Folder& folder = library.folders()[track.folder];
    SongRecord record;
    record.folder = folder.path;
    // The root is the folder's path without its relative part.
    record.root = folder.relative.empty()
                      ? folder.path
                      : folder.path.substr(0, folder.path.size() - folder.relative.size() - 1);
    record.file_name = track.file_name;
    record.title = track.title;
    record.singer = track.singer;
    record.album = track.album;
    record.format = track.format;
    record.embedded_lyrics = track.lyrics == LyricsSource::embedded;
    record.embedded_picture = track.cover == CoverSource::embedded;
    record.lyrics_file = track.lyrics_file;
    record.cover_file = folder.cover_file;
    record.search_key = std::string(library.search_key(i));
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace sonvela::catalog
