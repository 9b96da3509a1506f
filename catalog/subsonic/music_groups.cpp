/*
 * Groups a library's tracks into artists and albums. The constructor makes one pass over the
 * tracks and files each under an album keyed by (album artist or singer, album name). Ids are
 * hashed from folded names, so spellings that fold alike merge. It then sorts albums and artists
 * by folded name and id, remaps every index to the new order, and orders each album's tracks.
 * find_album and find_artist look up by id. MusicGroupsCache rebuilds the groups only when it is
 * handed a different library.
 */
#include "catalog/subsonic/music_groups.h"

#include "catalog/search_folding.h"
#include "catalog/track_id.h"

#include <algorithm>
#include <tuple>

namespace sonvela::catalog::subsonic {
namespace {

// Separates the parts of the text an id is made from.
constexpr char kIdSeparator = '\x1F';

struct NamePairHash {
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& names) const {
    const std::hash<std::string_view> hash;
    // A collision only costs speed, because the map still compares both strings for equality.
    return hash(names.first) * 31 + hash(names.second);
  }
};

}  // namespace

// Folds each distinct name once: a library repeats few names many times.
class NameFolder {
 public:
  const std::string& fold(std::string_view name) {
    auto [it, added] = folded_.try_emplace(std::string(name));
    if (added) it->second = fold_for_search(name);
    return it->second;
  }

 private:
  std::unordered_map<std::string, std::string> folded_;
};

std::uint32_t MusicGroups::album_for(
    std::string_view artist_name, std::string_view album_name, NameFolder& folder,
    std::unordered_map<std::uint64_t, std::uint32_t>& artist_index,
    std::unordered_map<std::uint64_t, std::uint32_t>& album_index) {
  const std::string& artist_folded = folder.fold(artist_name);
  // The artist id depends only on the folded name, so names differing in case or accents share an
  // artist, which shows the first spelling met.
  const std::uint64_t artist_id = track_id_for_path(artist_folded);
  auto [artist_at, new_artist] =
      artist_index.try_emplace(artist_id, static_cast<std::uint32_t>(artists_.size()));
  if (new_artist)
    artists_.push_back(Artist{artist_id, std::string(artist_name), artist_folded, {}});
  const std::string& album_folded = folder.fold(album_name);
  // The album id includes the folded artist, so one album name under two artists yields two
  // albums.
  const std::uint64_t album_id = track_id_for_path(artist_folded + kIdSeparator + album_folded);
  auto [album_at, new_album] =
      album_index.try_emplace(album_id, static_cast<std::uint32_t>(albums_.size()));
  if (new_album) {
    Album album;
    album.id = album_id;
    album.name = std::string(album_name);
    // This string is what albums sort by: the album name first, then the artist.
    album.folded = album_folded + ' ' + artist_folded;
    // This is the artist's index before sorting, and it is remapped below through artist_place.
    album.artist = artist_at->second;
    albums_.push_back(std::move(album));
  }
  return album_at->second;
}

MusicGroups::MusicGroups(const Library& library) {
  const std::vector<Track>& tracks = library.tracks();
  NameFolder folder;
  album_of_track_.resize(tracks.size());
  std::unordered_map<std::uint64_t, std::uint32_t> artist_index, album_index;
  // Songs of one album mostly spell its names alike: those are looked up
  // as they are, and only a new spelling is folded and hashed.
  std::unordered_map<std::pair<std::string_view, std::string_view>, std::uint32_t, NamePairHash>
      album_of_names;
  for (std::uint32_t i = 0; i < tracks.size(); ++i) {
    const Track& track = tracks[i];
    std::string_view artist_name =
        !track.details.album_artist.empty() ? track.details.album_artist : track.singer;
    if (artist_name.empty()) artist_name = kUnknownArtist;
    const std::string_view album_name = track.album.empty() ? kUnknownAlbum : track.album;
    // The 0 is a placeholder, and only a pair of names not seen before reaches album_for.
    auto [known, new_names] = album_of_names.try_emplace({artist_name, album_name}, 0);
    if (new_names)
      known->second = album_for(artist_name, album_name, folder, artist_index, album_index);
    Album& album = albums_[known->second];
    album.tracks.push_back(i);
    album.duration_seconds += track.details.duration_seconds;
    // added is the latest track's value. Year, genre and cover come from the first track in
    // library order that has them.
    album.added = std::max(album.added, track.added);
    if (album.year == 0) album.year = track.details.year;
    if (album.genre.empty()) album.genre = track.details.genre;
    if (album.cover_track < 0 && track.cover != CoverSource::none) album.cover_track = i;
  }

  // Albums and artists by folded name; track indexes follow the new order.
  std::vector<std::uint32_t> album_order(albums_.size());
  for (std::uint32_t i = 0; i < album_order.size(); ++i) album_order[i] = i;
  std::sort(album_order.begin(), album_order.end(), [this](std::uint32_t a, std::uint32_t b) {
    // Ties on the folded name fall back to id, so the order never depends on hash-map order.
    return std::tie(albums_[a].folded, albums_[a].id) < std::tie(albums_[b].folded, albums_[b].id);
  });
  std::vector<std::uint32_t> artist_order(artists_.size());
  for (std::uint32_t i = 0; i < artist_order.size(); ++i) artist_order[i] = i;
  std::sort(artist_order.begin(), artist_order.end(), [this](std::uint32_t a, std::uint32_t b) {
    return std::tie(artists_[a].folded, artists_[a].id) <
           std::tie(artists_[b].folded, artists_[b].id);
  });
  std::vector<std::uint32_t> artist_place(artists_.size());
  for (std::uint32_t place = 0; place < artist_order.size(); ++place) {
    // artist_place inverts artist_order: for each old index it gives the sorted position.
    artist_place[artist_order[place]] = place;
  }
  std::vector<Album> sorted_albums;
  sorted_albums.reserve(albums_.size());
  for (const std::uint32_t old : album_order) sorted_albums.push_back(std::move(albums_[old]));
  albums_ = std::move(sorted_albums);
  std::vector<Artist> sorted_artists;
  sorted_artists.reserve(artists_.size());
  for (const std::uint32_t old : artist_order) sorted_artists.push_back(std::move(artists_[old]));
  artists_ = std::move(sorted_artists);

  for (std::uint32_t a = 0; a < albums_.size(); ++a) {
    Album& album = albums_[a];
    album.artist = artist_place[album.artist];
    // Albums are visited in sorted order, so each artist's album list comes out sorted too.
    artists_[album.artist].albums.push_back(a);
    album_by_id_.emplace(album.id, a);
    // Disc, then track number, then the library's path order.
    std::stable_sort(
        album.tracks.begin(), album.tracks.end(), [&tracks](std::uint32_t x, std::uint32_t y) {
          const SongDetails& a = tracks[x].details;
          const SongDetails& b = tracks[y].details;
          // A missing disc or track number is 0 and sorts first; stability keeps library order
          // among equal pairs.
          return std::tie(a.disc_number, a.track_number) < std::tie(b.disc_number, b.track_number);
        });
    for (const std::uint32_t track : album.tracks) album_of_track_[track] = a;
  }
  for (std::uint32_t a = 0; a < artists_.size(); ++a) artist_by_id_.emplace(artists_[a].id, a);
}

const Album* MusicGroups::find_album(std::uint64_t id) const {
  const auto found = album_by_id_.find(id);
  return found == album_by_id_.end() ? nullptr : &albums_[found->second];
}

const Artist* MusicGroups::find_artist(std::uint64_t id) const {
  const auto found = artist_by_id_.find(id);
  return found == artist_by_id_.end() ? nullptr : &artists_[found->second];
}

std::shared_ptr<const MusicGroups> MusicGroupsCache::groups_for(
    const std::shared_ptr<const Library>& library) {
  std::lock_guard hold(lock_);
  // The cache rebuilds when nothing is built yet, or when the cached library is gone or is a
  // different one. The lock is held during the build, so concurrent callers wait and share the
  // result. Earlier holders keep their old groups through the shared_ptr.
  if (groups_ == nullptr || library_.lock() != library) {
    groups_ = std::make_shared<const MusicGroups>(*library);
    library_ = library;
  }
  return groups_;
}

}  // namespace sonvela::catalog::subsonic
