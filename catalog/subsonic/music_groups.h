#pragma once
// A library's songs grouped the way Subsonic players browse them: artists
// (the album artist, else the singer), their albums (by album name under that
// artist), each album's songs in disc and track order. Ids come from the
// folded names, so they stay the same across restarts and rescans.

#include "catalog/library.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sonvela::catalog::subsonic {

class NameFolder;

inline constexpr std::string_view kUnknownArtist = "[Unknown Artist]";
inline constexpr std::string_view kUnknownAlbum = "[Unknown Album]";

struct Album {
  std::uint64_t id = 0;
  std::string name;
  std::string folded;                 // name and artist, folded for search
  std::uint32_t artist = 0;           // index into artists()
  std::vector<std::uint32_t> tracks;  // library track indexes, disc and track order
  std::uint32_t duration_seconds = 0;
  std::uint32_t added = 0;  // the newest song's
  std::uint16_t year = 0;
  std::string genre;
  std::int64_t cover_track = -1;  // the first song with a cover, or -1
};

struct Artist {
  std::uint64_t id = 0;
  std::string name;
  std::string folded;
  std::vector<std::uint32_t> albums;  // indexes into albums(), by name
};

class MusicGroups {
 public:
  explicit MusicGroups(const Library& library);

  const std::vector<Artist>& artists() const { return artists_; }  // by folded name
  const std::vector<Album>& albums() const { return albums_; }     // by folded name
  // The album a library track belongs to.
  std::uint32_t album_of(std::uint32_t track) const { return album_of_track_[track]; }
  const Album* find_album(std::uint64_t id) const;
  const Artist* find_artist(std::uint64_t id) const;

 private:
  // The album (made when new) of songs credited to `artist_name` on `album_name`.
  std::uint32_t album_for(std::string_view artist_name, std::string_view album_name,
                          NameFolder& folder,
                          std::unordered_map<std::uint64_t, std::uint32_t>& artist_index,
                          std::unordered_map<std::uint64_t, std::uint32_t>& album_index);

  std::vector<Artist> artists_;
  std::vector<Album> albums_;
  std::vector<std::uint32_t> album_of_track_;
  std::unordered_map<std::uint64_t, std::uint32_t> album_by_id_;
  std::unordered_map<std::uint64_t, std::uint32_t> artist_by_id_;
};

// The groups of the library a request is answered from, made once per
// library (the first request after a change pays for them).
class MusicGroupsCache {
 public:
  std::shared_ptr<const MusicGroups> groups_for(const std::shared_ptr<const Library>& library);

 private:
  std::mutex lock_;
  std::weak_ptr<const Library> library_;
  std::shared_ptr<const MusicGroups> groups_;
};

}  // namespace sonvela::catalog::subsonic
