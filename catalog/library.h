#pragma once
// The in-memory index of the music folders: one Track per song, in path
// order, found by id or by the words of its search key. Built once (by the
// indexer, or by hand in tests and benchmarks), then only read, so any
// number of request threads can share it; a changed library is a new one.

#include "catalog/media_types.h"
#include "catalog/ngram_index.h"
#include "catalog/song_details.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sonvela::catalog {

class SearchCache;

enum class LyricsSource : unsigned char { none, sidecar, embedded };
enum class CoverSource : unsigned char { none, embedded, folder };

struct Track {
  std::uint64_t id = 0;             // from the relative path; made unique by finish()
  std::uint32_t folder = 0;         // index into the library's folders
  std::uint32_t added = 0;          // the file's modification time, seconds since 1970
  std::string file_name;            // inside its folder
  std::string title;                // UTF-8, as shown to the user
  std::string singer;               // UTF-8; empty when the file names none
  std::string album;                // UTF-8; empty when the file names none
  std::string lyrics_file;          // sidecar .lrc in the same folder (lyrics == sidecar)
  SongDetails details;              // album artist, genre, length... for grouping players
  AudioFormat format = AudioFormat::mp3;
  LyricsSource lyrics = LyricsSource::none;
  CoverSource cover = CoverSource::none;
};

struct Folder {
  std::string path;        // absolute, as the file system spells it
  std::string cover_file;  // cover.jpg or the like in that folder; empty when none
  std::string relative;    // the path under its library folder ("" for the library folder itself)
};

class Library {
 public:
  Library();
  ~Library();
  Library(Library&&) noexcept;
  Library& operator=(Library&&) noexcept;

  std::uint32_t add_folder(Folder folder);

  // Room for this many tracks, so adding them does not move the ones added.
  void reserve(std::size_t tracks);

  // Keeps the track; id is taken as given and made unique by finish().
  // `search_key` is the key made earlier for the same track (see
  // search_key.h); when empty, finish() makes it.
  void add_track(Track track, std::string search_key = {});

  // Puts the tracks in path order (folder, then file name), makes every id
  // unique and builds the search structures; call once after the last add_track.
  void finish();

  const std::vector<Track>& tracks() const { return tracks_; }
  const std::vector<Folder>& folders() const { return folders_; }
  std::size_t size() const { return tracks_.size(); }

  const Track* find(std::uint64_t id) const;

  // Every track's search key, in track order, each followed by a line feed.
  std::string_view search_text() const { return search_text_; }
  // Where each track's key begins in search_text(), by track index, and one
  // more entry for the end of the text.
  const std::vector<std::uint32_t>& key_starts() const { return key_starts_; }
  std::string_view search_key(std::uint32_t index) const {
    return std::string_view(search_text_)
        .substr(key_starts_[index], key_starts_[index + 1] - key_starts_[index] - 1);
  }
  std::string_view title_key(std::uint32_t index) const;
  // Track indexes ordered by title key, then by index.
  const std::vector<std::uint32_t>& by_title() const { return by_title_; }
  const NgramIndex& ngrams() const { return ngrams_; }
  // Recent searches of this library, so that later pages continue where the
  // previous page stopped.
  SearchCache& search_cache() const { return *search_cache_; }

  std::string track_path(const Track& track) const;
  std::optional<std::string> lyrics_path(const Track& track) const;
  std::optional<std::string> folder_cover_path(const Track& track) const;

 private:
  std::vector<Folder> folders_;
  std::vector<Track> tracks_;
  std::vector<std::string> given_keys_;  // until finish(), by track
  std::string search_text_;
  std::vector<std::uint32_t> key_starts_;
  std::vector<std::uint32_t> by_title_;
  NgramIndex ngrams_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> by_id_;  // sorted by id
  std::unique_ptr<SearchCache> search_cache_;
};

}  // namespace sonvela::catalog
