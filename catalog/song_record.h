#pragma once
// One file of a music folder as the index remembers it: where it is, the
// size and modification time it had when its tags were read, what they said,
// or why it was left out. The store keeps these; libraries are built from them.

#include "catalog/library.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sonvela::catalog {

// Why a file with a song's extension is not in the library.
enum class SkipReason : unsigned char { none, unreadable, no_audio_stream, unknown_format };
std::string_view skip_reason_text(SkipReason reason);

struct SongRecord {
  std::string root;    // the library folder it was found under
  std::string folder;  // absolute path of its folder
  std::string file_name;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  SkipReason skipped = SkipReason::none;
  std::string title;  // as shown: from the tags, else from the file name
  std::string singer;
  std::string album;
  SongDetails details;
  AudioFormat format = AudioFormat::mp3;
  bool embedded_lyrics = false;
  bool embedded_picture = false;
  std::string lyrics_file;  // sidecar .lrc beside it, or empty
  std::string cover_file;   // the folder's cover picture, or empty
  std::string search_key;   // see search_key.h; empty until made

  std::string path() const { return folder + "/" + file_name; }
  // The folder's path under its root ("" for the root itself).
  std::string relative_folder() const;
};

struct SkippedFile {
  std::string path;
  SkipReason reason = SkipReason::none;
};

class SearchKeyMaker;

// The track a song record stands for, in the library's folder `folder_index`.
Track track_from_record(const SongRecord& record, std::uint32_t folder_index);

// Fills the record's search key when it has none (songs only).
void make_search_key(SongRecord& record, SearchKeyMaker& maker);

// A library made one record at a time (skipped files are passed over), keys
// made where missing; the records' text moves into the library.
class LibraryBuilder {
 public:
  explicit LibraryBuilder(std::size_t expected_songs = 0);
  ~LibraryBuilder();
  void add(SongRecord& record);
  // Track `index` of `library` as it is, with its search key.
  void add_from(const Library& library, std::uint32_t index);
  Library finish();

 private:
  Library library_;
  std::unordered_map<std::string, std::uint32_t> folders_;
  std::unique_ptr<SearchKeyMaker> key_maker_;
};

// A finished library of the records that are songs, keys made where missing.
// The song records are emptied on the way (their text moves into the library).
Library library_from_records(std::vector<SongRecord>& records);

}  // namespace sonvela::catalog
