#pragma once
// The in-memory index of the music folders: one Track per song, in path
// order, found by id or by the words of its search key. Built once (by the
// indexer, or by hand in tests and benchmarks), then only read, so any
// number of request threads can share it; a changed library is a new one.
//
// A library changed by a few songs need not index every song again: it
// shares the indexed library it came from (its base), takes the songs that
// left out of it, and indexes only the songs added or changed since (a small
// library of their own). Searches walk both and merge them; folded() makes
// one whole index again once the changes pile up.

#include "catalog/media_types.h"
#include "catalog/ngram_index.h"
#include "catalog/song_details.h"

#include <cstdint>
#include <functional>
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
  std::uint64_t id = 0;      // from the relative path; made unique by finish()
  std::uint32_t folder = 0;  // index into the library's folders
  std::uint32_t added = 0;   // the file's modification time, seconds since 1970
  std::string file_name;     // inside its folder
  std::string title;         // UTF-8, as shown to the user
  std::string singer;        // UTF-8; empty when the file names none
  std::string album;         // UTF-8; empty when the file names none
  std::string lyrics_file;   // sidecar .lrc in the same folder (lyrics == sidecar)
  SongDetails details;       // album artist, genre, length... for grouping players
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

  // A song coming in with a change: its track (its folder index is ignored),
  // its folder, and its search key (made when empty).
  struct NewTrack {
    Track track;
    Folder folder;
    std::string search_key;
  };
  using TrackFilter = std::function<bool(const Folder&, const Track&)>;

  // `current` without the tracks `gone` picks and with `added`, indexing only
  // the tracks changed since `current`'s base was indexed.
  static Library changed(const std::shared_ptr<const Library>& current, const TrackFilter& gone,
                         std::vector<NewTrack> added);
  // The same tracks indexed whole, sharing nothing.
  Library folded() const;

  // Whether this library is a base plus changes, and how many tracks those
  // changes index apart or take out of the base.
  bool layered() const { return base_ != nullptr; }
  std::size_t changed_tracks() const;
  // For searching a layered library: its two indexed parts, and where their
  // tracks stand in tracks() (kGone: taken out).
  static constexpr std::uint32_t kGone = UINT32_MAX;
  const Library& base_layer() const { return *base_; }
  const Library& delta_layer() const { return *delta_; }
  std::uint32_t base_position(std::uint32_t base_index) const {
    return base_to_merged_[base_index];
  }
  std::uint32_t delta_position(std::uint32_t delta_index) const {
    return delta_to_merged_[delta_index];
  }

  // Every track's search key, in track order, each followed by a line feed.
  std::string_view search_text() const { return search_text_; }
  // Where each track's key begins in search_text(), by track index, and one
  // more entry for the end of the text.
  const std::vector<std::uint32_t>& key_starts() const { return key_starts_; }
  std::string_view search_key(std::uint32_t index) const {
    if (base_ != nullptr) return layer_key(index);
    return std::string_view(search_text_)
        .substr(key_starts_[index], key_starts_[index + 1] - key_starts_[index] - 1);
  }
  std::string_view title_key(std::uint32_t index) const;
  // The next three belong to a library that is not layered.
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
  std::string_view layer_key(std::uint32_t index) const;
  void index_by_id();

  std::vector<Folder> folders_;
  std::vector<Track> tracks_;
  std::vector<std::string> given_keys_;  // until finish(), by track
  std::string search_text_;
  std::vector<std::uint32_t> key_starts_;
  std::vector<std::uint32_t> by_title_;
  NgramIndex ngrams_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> by_id_;  // sorted by id
  std::unique_ptr<SearchCache> search_cache_;

  // A layered library: the shared base, the changed tracks indexed apart,
  // where each part's tracks stand in tracks_, and for each of tracks_ the
  // part it comes from (kFromDelta set: the delta) and its index there.
  static constexpr std::uint32_t kFromDelta = 0x80000000u;
  std::shared_ptr<const Library> base_;
  std::shared_ptr<const Library> delta_;
  std::vector<std::uint32_t> base_to_merged_;
  std::vector<std::uint32_t> delta_to_merged_;
  std::vector<std::uint32_t> sources_;
};

}  // namespace sonvela::catalog
