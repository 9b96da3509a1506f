/*
 * Answers Subsonic API requests from a Library snapshot. SubsonicApi::answer strips ".view",
 * chooses XML or JSON from the "f" parameter and checks credentials. It answers ping straight
 * away; for other methods it fetches the cached MusicGroups for the library and dispatches by
 * method name to a member of Call. Call bundles one request's parameters, library, groups and
 * format. Its endpoint methods read parameters, look up songs, albums and artists by prefixed ids,
 * fill AnswerNode trees through shared field helpers and return a SubsonicReply. Stream and cover
 * replies carry only the chosen track.
 */
#include "catalog/subsonic/subsonic_api.h"

#include "catalog/catalog_log.h"
#include "catalog/search_folding.h"
#include "catalog/subsonic/structured_lyrics.h"
#include "catalog/track_files.h"
#include "catalog/track_id.h"
#include "catalog/track_search.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <random>

namespace sonvela::catalog::subsonic {
namespace {

// An album id is the group's numeric id written like a track id behind this prefix, and an artist
// id uses kArtistPrefix. A song id has no prefix, so the three kinds of id can be told apart.
constexpr std::string_view kAlbumPrefix = "al-";
constexpr std::string_view kArtistPrefix = "ar-";
constexpr std::string_view kViewSuffix = ".view";
// Folder i of folder_names_ is listed with id i + 1.
constexpr int kMusicFolderBase = 1;  // folder ids count from here
constexpr std::int64_t kDefaultSearchCount = 20;
constexpr std::int64_t kDefaultListSize = 10;
constexpr std::int64_t kMsPerSecond = 1000;
// Cover sides prepared, smallest first; kCoverSide is the last.
constexpr int kCoverSteps[] = {kCoverSide / 8, kCoverSide / 4, kCoverSide / 2, kCoverSide};
// How many songs getLyrics looks through for the title asked.
constexpr std::size_t kLyricsCandidates = 50;

std::string song_id(const Track& track) { return format_track_id(track.id); }
std::string album_id(const Album& album) {
  return std::string(kAlbumPrefix) + format_track_id(album.id);
}
std::string artist_id(const Artist& artist) {
  return std::string(kArtistPrefix) + format_track_id(artist.id);
}

// "2024-05-01T12:00:00.000Z"
std::string iso_time(std::uint32_t seconds) {
  // Reads whole seconds since the epoch as UTC, so the milliseconds part is always ".000"; 0 gives
  // "1970-01-01T00:00:00.000Z".
  const std::time_t time = seconds;
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &parts);
  return text;
}

// The text after the last dot of the file name: "a.b.flac" gives "flac", and a name without a dot
// gives "".
std::string_view suffix_of(const Track& track) {
  const std::size_t dot = track.file_name.rfind('.');
  return dot == std::string::npos ? std::string_view()
                                  : std::string_view(track.file_name).substr(dot + 1);
}

// Every word must appear as a substring of the folded name. An empty word list matches every name,
// which is how an empty query lists everything.
bool matches_words(std::string_view folded, const std::vector<std::string>& words) {
  return std::all_of(words.begin(), words.end(), [folded](const std::string& word) {
    return folded.find(word) != std::string_view::npos;
  });
}

// The first letter of an artist's name, capitalised; "#" for anything else.
std::string index_letter(std::string_view name) {
  // Only ASCII letters get a letter of their own: "alpha" goes under "A", while a name starting
  // with a digit, a symbol or a non-ASCII byte goes under "#".
  const char first = name.empty() ? '#' : name.front();
  if (first >= 'a' && first <= 'z') return std::string(1, static_cast<char>(first - 'a' + 'A'));
  if (first >= 'A' && first <= 'Z') return std::string(1, first);
  return "#";
}

}  // namespace

// Picks the smallest prepared side at least as large as the request: a request of kCoverSide / 4 +
// 1 gets kCoverSide / 2, zero or a negative request gets the smallest step, and anything above
// kCoverSide gets kCoverSide.
int cover_side_for(std::int64_t requested) {
  for (const int side : kCoverSteps) {
    if (requested <= side) return side;
  }
  return kCoverSide;
}

// One request: its parameters, the library it is answered from and the answers' format.
struct SubsonicApi::Call {
  // The owning API, used for its files, folder names and credentials.
  const SubsonicApi& api;
  const std::vector<FormField>& params;
  const Library& library;
  const MusicGroups& groups;
  AnswerFormat format;

  // --- answers

  SubsonicReply ok(AnswerNode payload) const {
    // Every reply built through Call is Kind::answer, carrying the written body and the format's
    // content type.
    return {SubsonicReply::Kind::answer, write_ok(format, std::move(payload)),
            content_type_of(format)};
  }
  SubsonicReply ok() const {
    return {SubsonicReply::Kind::answer, write_ok(format), content_type_of(format)};
  }
  SubsonicReply error(ErrorCode code, std::string_view message) const {
    return {SubsonicReply::Kind::answer, write_error(format, code, message),
            content_type_of(format)};
  }
  SubsonicReply missing(std::string_view name) const {
    return error(ErrorCode::missing_parameter,
                 "Required parameter is missing: " + std::string(name));
  }
  SubsonicReply not_found(std::string_view what) const {
    return error(ErrorCode::not_found, std::string(what) + " not found");
  }

  // --- parameters

  std::optional<std::string_view> get(std::string_view name) const { return param(params, name); }

  // A whole number, `fallback` when absent, nullopt when not a number.
  std::optional<std::int64_t> number(std::string_view name, std::int64_t fallback) const {
    // A missing or empty parameter gives `fallback`. An out-of-range number is clamped by its sign
    // instead of failing, so "99999999999999999999" gives INT64_MAX. Trailing characters give
    // nullopt, so "12x" is refused.
    const auto text = get(name);
    if (!text || text->empty()) return fallback;
    std::int64_t value = 0;
    const auto [end, problem] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (problem == std::errc::result_out_of_range) {
      return text->starts_with('-') ? INT64_MIN : INT64_MAX;
    }
    if (problem != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
  }

  // A count (0...kMaxListItems) and an offset (0 or more) read together;
  // nullopt with `reply` set when one is not a number.
  struct Page {
    std::size_t count = 0;
    std::size_t offset = 0;
  };
  std::optional<Page> page(std::string_view count_name, std::int64_t default_count,
                           std::string_view offset_name, SubsonicReply& reply) const {
    // An empty offset_name means there is no offset parameter, so the offset is 0. `reply` is
    // written only on failure, and callers return it when this returns nullopt.
    const auto count = number(count_name, default_count);
    const auto offset =
        offset_name.empty() ? std::optional<std::int64_t>(0) : number(offset_name, 0);
    if (!count || !offset) {
      reply =
          error(ErrorCode::generic,
                "Parameter " + std::string(!count ? count_name : offset_name) + " is not a number");
      return std::nullopt;
    }
    // The count is clamped to 0...kMaxListItems and a negative offset becomes 0, so the caller's
    // window arithmetic works only with non-negative sizes.
    return Page{static_cast<std::size_t>(std::clamp<std::int64_t>(*count, 0, kMaxListItems)),
                static_cast<std::size_t>(std::max<std::int64_t>(*offset, 0))};
  }

  // An id that does not parse gives nullptr without a library lookup; album and artist ids fail
  // here because of their prefixes.
  const Track* track_by_id(std::string_view id) const {
    const auto parsed = parse_track_id(id);
    return parsed ? library.find(*parsed) : nullptr;
  }
  const Album* album_by_id(std::string_view id) const {
    if (!id.starts_with(kAlbumPrefix)) return nullptr;
    const auto parsed = parse_track_id(id.substr(kAlbumPrefix.size()));
    return parsed ? groups.find_album(*parsed) : nullptr;
  }
  const Artist* artist_by_id(std::string_view id) const {
    if (!id.starts_with(kArtistPrefix)) return nullptr;
    const auto parsed = parse_track_id(id.substr(kArtistPrefix.size()));
    return parsed ? groups.find_artist(*parsed) : nullptr;
  }
  std::uint32_t index_of(const Track& track) const {
    // The track must lie inside library.tracks(). The pointer difference is its index, which is
    // what groups.album_of and song_fields take.
    return static_cast<std::uint32_t>(&track - library.tracks().data());
  }

  // --- nodes

  void song_fields(AnswerNode& node, std::uint32_t index) const {
    // The song's album and artist come from the groups, while the "artist" attribute prefers the
    // track's own singer and falls back to the album's artist name.
    const Track& track = library.tracks()[index];
    const Album& album = groups.albums()[groups.album_of(index)];
    const Artist& artist = groups.artists()[album.artist];
    const SongDetails& details = track.details;
    const Folder& folder = library.folders()[track.folder];
    node.text("id", song_id(track)).text("parent", album_id(album)).flag("isDir", false);
    node.text("title", track.title).text("album", album.name);
    node.text("artist", track.singer.empty() ? artist.name : track.singer);
    if (details.track_number != 0) node.number("track", details.track_number);
    if (details.year != 0) node.number("year", details.year);
    if (!details.genre.empty()) node.text("genre", details.genre);
    // The cover id is the song's own id, which cover_art resolves directly as a track.
    if (track.cover != CoverSource::none) node.text("coverArt", song_id(track));
    node.text("contentType", audio_content_type(track.format)).text("suffix", suffix_of(track));
    if (details.duration_seconds != 0) node.number("duration", details.duration_seconds);
    if (details.bitrate_kbps != 0) node.number("bitRate", details.bitrate_kbps);
    // Songs at the folder's top level have no relative part, so the path is then just the file
    // name.
    node.text("path",
              folder.relative.empty() ? track.file_name : folder.relative + "/" + track.file_name);
    if (details.disc_number != 0) node.number("discNumber", details.disc_number);
    node.text("created", iso_time(track.added));
    node.text("albumId", album_id(album)).text("artistId", artist_id(artist));
    node.text("type", "music").flag("isVideo", false);
  }

  std::string album_cover(const Album& album) const {
    // The album's own id doubles as its cover id, and cover_art maps it back to cover_track. An
    // empty string means no cover, and callers then leave the attribute out.
    return album.cover_track >= 0 ? album_id(album) : std::string();
  }

  void album_fields(AnswerNode& node, const Album& album) const {
    const Artist& artist = groups.artists()[album.artist];
    node.text("id", album_id(album)).text("name", album.name).text("artist", artist.name);
    node.text("artistId", artist_id(artist));
    if (const std::string cover = album_cover(album); !cover.empty()) node.text("coverArt", cover);
    node.number("songCount", static_cast<std::int64_t>(album.tracks.size()));
    node.number("duration", album.duration_seconds).text("created", iso_time(album.added));
    if (album.year != 0) node.number("year", album.year);
    if (!album.genre.empty()) node.text("genre", album.genre);
  }

  // An album as a folder of the folder-based calls.
  void album_folder_fields(AnswerNode& node, const Album& album) const {
    const Artist& artist = groups.artists()[album.artist];
    node.text("id", album_id(album)).text("parent", artist_id(artist)).flag("isDir", true);
    node.text("title", album.name).text("album", album.name).text("artist", artist.name);
    if (const std::string cover = album_cover(album); !cover.empty()) node.text("coverArt", cover);
    if (album.year != 0) node.number("year", album.year);
    if (!album.genre.empty()) node.text("genre", album.genre);
    node.text("created", iso_time(album.added));
  }

  void artist_fields(AnswerNode& node, const Artist& artist) const {
    node.text("id", artist_id(artist)).text("name", artist.name);
    node.number("albumCount", static_cast<std::int64_t>(artist.albums.size()));
    // The artist's cover is that of its first album with a cover, in the artist's album order; if
    // there is none the attribute is left out.
    for (const std::uint32_t a : artist.albums) {
      if (const std::string cover = album_cover(groups.albums()[a]); !cover.empty()) {
        node.text("coverArt", cover);
        break;
      }
    }
  }

  // Artists under their first letters, the way getIndexes and getArtists list them.
  void artist_index(AnswerNode& node, bool with_counts) const {
    // std::map orders the groups by byte value, so "#" comes before "A". Within a letter, artists
    // keep the order of groups.artists().
    std::map<std::string, std::vector<const Artist*>> letters;
    for (const Artist& artist : groups.artists())
      letters[index_letter(artist.name)].push_back(&artist);
    node.text("ignoredArticles", "");
    for (const auto& [letter, artists] : letters) {
      AnswerNode& index = node.item("index");
      index.text("name", letter);
      for (const Artist* artist : artists) {
        AnswerNode& entry = index.item("artist");
        // getArtists passes true and gets album counts and covers; getIndexes gets id and name
        // only.
        if (with_counts) {
          artist_fields(entry, *artist);
        } else {
          entry.text("id", artist_id(*artist)).text("name", artist->name);
        }
      }
    }
  }

  // The newest album's added time in milliseconds, or 0 for an empty library. The uint32 is
  // widened to int64 by the multiplication, so it cannot overflow.
  std::int64_t last_modified_ms() const {
    std::uint32_t newest = 0;
    for (const Album& album : groups.albums()) newest = std::max(newest, album.added);
    return newest * kMsPerSecond;
  }

  // --- endpoints

  SubsonicReply license() const {
    AnswerNode node("license");
    node.flag("valid", true);
    return ok(std::move(node));
  }

  SubsonicReply extensions() const {
    AnswerNode node("openSubsonicExtensions");
    node.as_list();
    // Each advertised extension lists version 1. Because the node is list-only, JSON carries an
    // array of {"name", "versions": [1]} objects, while XML writes the items directly under the
    // response.
    for (const char* name : {"songLyrics", "formPost"}) {
      AnswerNode& extension = node.item("openSubsonicExtensions");
      extension.text("name", name);
      extension.number_item("versions", 1);
    }
    return ok(std::move(node));
  }

  SubsonicReply music_folders() const {
    AnswerNode node("musicFolders");
    for (std::size_t i = 0; i < api.folder_names_.size(); ++i) {
      node.item("musicFolder")
          .number("id", static_cast<std::int64_t>(i) + kMusicFolderBase)
          .text("name", api.folder_names_[i]);
    }
    return ok(std::move(node));
  }

  SubsonicReply indexes() const {
    AnswerNode node("indexes");
    node.number("lastModified", last_modified_ms());
    artist_index(node, false);
    return ok(std::move(node));
  }

  SubsonicReply artists() const {
    AnswerNode node("artists");
    artist_index(node, true);
    return ok(std::move(node));
  }

  SubsonicReply artist() const {
    const auto id = get("id");
    if (!id) return missing("id");
    const Artist* artist = artist_by_id(*id);
    if (artist == nullptr) return not_found("Artist");
    AnswerNode node("artist");
    artist_fields(node, *artist);
    // Albums come in the artist's own album order, each with the full tag fields.
    for (const std::uint32_t a : artist->albums)
      album_fields(node.item("album"), groups.albums()[a]);
    return ok(std::move(node));
  }

  SubsonicReply album() const {
    const auto id = get("id");
    if (!id) return missing("id");
    const Album* album = album_by_id(*id);
    if (album == nullptr) return not_found("Album");
    AnswerNode node("album");
    album_fields(node, *album);
    // Songs come in the album's disc and track order.
    for (const std::uint32_t track : album->tracks) song_fields(node.item("song"), track);
    return ok(std::move(node));
  }

  SubsonicReply song() const {
    const auto id = get("id");
    if (!id) return missing("id");
    const Track* track = track_by_id(*id);
    if (track == nullptr) return not_found("Song");
    AnswerNode node("song");
    song_fields(node, index_of(*track));
    return ok(std::move(node));
  }

  // Artists hold their albums, albums their songs.
  SubsonicReply music_directory() const {
    const auto id = get("id");
    if (!id) return missing("id");
    AnswerNode node("directory");
    // The id is tried as an artist, then as an album. Their prefixes differ, so at most one
    // matches, and a song id or unknown id gives "Directory not found".
    if (const Artist* artist = artist_by_id(*id)) {
      node.text("id", artist_id(*artist)).text("name", artist->name);
      for (const std::uint32_t a : artist->albums) {
        album_folder_fields(node.item("child"), groups.albums()[a]);
      }
      return ok(std::move(node));
    }
    if (const Album* album = album_by_id(*id)) {
      node.text("id", album_id(*album)).text("parent", artist_id(groups.artists()[album->artist]));
      node.text("name", album->name);
      for (const std::uint32_t track : album->tracks) song_fields(node.item("child"), track);
      return ok(std::move(node));
    }
    return not_found("Directory");
  }

  // Returns indexes into albums(), starting from its order, which is already by folded name, so
  // alphabeticalByName needs no sort. `known` is false for an unrecognised type. On a bad
  // parameter, `reply` is set and the list comes back empty.
  std::vector<std::uint32_t> album_order(std::string_view type, SubsonicReply& reply,
                                         bool& known) const {
    const std::vector<Album>& albums = groups.albums();
    std::vector<std::uint32_t> order(albums.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    known = true;
    if (type == "alphabeticalByName") return order;
    if (type == "alphabeticalByArtist") {
      // The sort is stable, so albums of the same artist keep their name order.
      std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return groups.artists()[albums[a].artist].folded <
               groups.artists()[albums[b].artist].folded;
      });
    } else if (type == "newest") {
      std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return albums[a].added > albums[b].added;
      });
    } else if (type == "random") {
      // A new generator is seeded on every request, so each call gives a different order.
      std::shuffle(order.begin(), order.end(), std::mt19937_64(std::random_device{}()));
    } else if (type == "byYear") {
      const auto from = number("fromYear", 0);
      const auto to = number("toYear", 9999);
      if (!from || !to) {
        reply = error(ErrorCode::generic, "fromYear and toYear must be numbers");
        return {};
      }
      // A reversed range filters the same span but lists the newest first: fromYear 2000, toYear
      // 1990 keeps 1990...2000 in descending years. With the defaults 0 and 9999, albums with no
      // year (0) are kept.
      const std::int64_t low = std::min(*from, *to), high = std::max(*from, *to);
      std::erase_if(order,
                    [&](std::uint32_t a) { return albums[a].year < low || albums[a].year > high; });
      std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return *from <= *to ? albums[a].year < albums[b].year : albums[a].year > albums[b].year;
      });
    } else if (type == "byGenre") {
      const auto genre = get("genre");
      if (!genre) {
        reply = missing("genre");
        return {};
      }
      // The genre must match exactly, including case.
      std::erase_if(order, [&](std::uint32_t a) { return albums[a].genre != *genre; });
    } else if (type == "frequent" || type == "recent" || type == "starred" || type == "highest") {
      // No plays, stars or ratings are kept: these lists are empty.
      order.clear();
    } else {
      known = false;
    }
    return order;
  }

  SubsonicReply album_list(bool by_tags) const {
    const auto type = get("type");
    if (!type) return missing("type");
    SubsonicReply reply;
    const auto window = page("size", kDefaultListSize, "offset", reply);
    if (!window) return reply;
    bool known = false;
    const std::vector<std::uint32_t> order = album_order(*type, reply, known);
    // album_order signals a parameter error by filling reply's body; an unknown type is reported
    // only after that.
    if (!reply.body.empty()) return reply;
    if (!known) return error(ErrorCode::generic, "Unknown list type: " + std::string(*type));
    AnswerNode node(by_tags ? "albumList2" : "albumList");
    // Lists items offset to offset + count - 1: offset 5, count 10 over 12 albums lists items 5 to
    // 11, and an offset past the end lists nothing.
    for (std::size_t i = window->offset; i < order.size() && i - window->offset < window->count;
         ++i) {
      AnswerNode& entry = node.item("album");
      if (by_tags) {
        album_fields(entry, groups.albums()[order[i]]);
      } else {
        album_folder_fields(entry, groups.albums()[order[i]]);
      }
    }
    return ok(std::move(node));
  }

  SubsonicReply random_songs() const {
    SubsonicReply reply;
    // getRandomSongs takes no offset parameter, so only a count is read.
    const auto window = page("size", kDefaultListSize, {}, reply);
    if (!window) return reply;
    const auto genre = get("genre");
    const auto from = number("fromYear", 0);
    const auto to = number("toYear", 9999);
    if (!from || !to) return error(ErrorCode::generic, "fromYear and toYear must be numbers");
    std::vector<std::uint32_t> chosen;
    const std::vector<Track>& tracks = library.tracks();
    for (std::uint32_t i = 0; i < tracks.size(); ++i) {
      const SongDetails& details = tracks[i].details;
      if (genre && details.genre != *genre) continue;
      // The year filter applies only when fromYear or toYear was sent, so without them songs with
      // no year stay eligible.
      if ((get("fromYear") || get("toYear")) && (details.year < *from || details.year > *to))
        continue;
      chosen.push_back(i);
    }
    std::mt19937_64 random(std::random_device{}());
    const std::size_t count = std::min(window->count, chosen.size());
    // A partial shuffle: only the first `count` places are drawn.
    for (std::size_t i = 0; i < count; ++i) {
      // Place i takes a random pick from i to the end. count is 0 when chosen is empty, so
      // chosen.size() - 1 is never evaluated for an empty list.
      std::uniform_int_distribution<std::size_t> pick(i, chosen.size() - 1);
      std::swap(chosen[i], chosen[pick(random)]);
    }
    AnswerNode node("randomSongs");
    for (std::size_t i = 0; i < count; ++i) song_fields(node.item("song"), chosen[i]);
    return ok(std::move(node));
  }

  // search2 and search3: artists, albums and songs whose names hold every
  // word of the query; an empty query (or "") lists everything, page by page.
  SubsonicReply search(bool by_tags) const {
    const auto query_param = get("query");
    if (!query_param) return missing("query");
    std::string_view query = *query_param;
    // A query of two double quotes counts as empty and lists everything.
    if (query == "\"\"") query = {};
    SubsonicReply reply;
    const auto artists = page("artistCount", kDefaultSearchCount, "artistOffset", reply);
    if (!artists) return reply;
    const auto albums = page("albumCount", kDefaultSearchCount, "albumOffset", reply);
    if (!albums) return reply;
    const auto songs = page("songCount", kDefaultSearchCount, "songOffset", reply);
    if (!songs) return reply;
    // The folded words are used for artists and albums, while songs go through find_tracks_page
    // with the raw query.
    const std::vector<std::string> words = search_words(fold_for_search(query));

    AnswerNode node(by_tags ? "searchResult3" : "searchResult2");
    std::size_t skipped = 0, listed = 0;
    for (const Artist& artist : groups.artists()) {
      if (listed == artists->count) break;
      // skipped counts matches only. With offset 2 and count 3, matches 1 and 2 are passed over,
      // matches 3 to 5 are listed, and the loop then stops.
      if (!matches_words(artist.folded, words) || skipped++ < artists->offset) continue;
      AnswerNode& entry = node.item("artist");
      if (by_tags) {
        artist_fields(entry, artist);
      } else {
        entry.text("id", artist_id(artist)).text("name", artist.name);
      }
      ++listed;
    }
    skipped = listed = 0;
    for (const Album& album : groups.albums()) {
      if (listed == albums->count) break;
      if (!matches_words(album.folded, words) || skipped++ < albums->offset) continue;
      if (by_tags) {
        album_fields(node.item("album"), album);
      } else {
        album_folder_fields(node.item("album"), album);
      }
      ++listed;
    }
    // An offset past the last song asks for nothing (and cannot overflow the search's page).
    if (songs->count > 0 && songs->offset < library.size()) {
      for (const std::uint32_t track :
           find_tracks_page(library, query, songs->offset, songs->count)) {
        song_fields(node.item("song"), track);
      }
    }
    return ok(std::move(node));
  }

  SubsonicReply lyrics_by_song_id() const {
    const auto id = get("id");
    if (!id) return missing("id");
    const Track* track = track_by_id(*id);
    if (track == nullptr) return not_found("Song");
    AnswerNode node("lyricsList");
    // A song without loadable lyrics gives an empty lyricsList. The offset is reported as 0
    // because structure_lyrics has already applied it to the start times.
    if (const auto lrc = load_track_lyrics(api.files_, library, *track)) {
      const StructuredLyrics lyrics = structure_lyrics(*lrc);
      AnswerNode& entry = node.item("structuredLyrics");
      entry.text("displayArtist", track->singer).text("displayTitle", track->title);
      entry.text("lang", lyrics.language).number("offset", 0).flag("synced", lyrics.synced);
      for (const LyricsLine& line : lyrics.lines) {
        AnswerNode& item = entry.item("line");
        // Start times are written only for synced lyrics; unsynced lines carry just their text.
        if (lyrics.synced) item.number("start", line.start_ms);
        item.content(line.text);
      }
    }
    return ok(std::move(node));
  }

  // The lyrics of the first song with lyrics whose title (and singer, when
  // given) is the one asked for.
  SubsonicReply lyrics_by_name() const {
    // Missing parameters read as empty strings, and without a title the answer is an empty lyrics
    // node.
    const std::string artist = std::string(get("artist").value_or(""));
    const std::string title = std::string(get("title").value_or(""));
    AnswerNode node("lyrics");
    if (title.empty()) return ok(std::move(node));
    const std::string folded_title = fold_for_search(title);
    const std::string folded_artist = fold_for_search(artist);
    // Up to kLyricsCandidates songs come from a search on artist and title together. Only an exact
    // folded title match (and singer match, when an artist was given) is accepted, and a song
    // whose lyrics fail to load is passed over.
    for (const std::uint32_t index :
         find_tracks_page(library, artist + " " + title, 0, kLyricsCandidates)) {
      const Track& track = library.tracks()[index];
      if (track.lyrics == LyricsSource::none || fold_for_search(track.title) != folded_title)
        continue;
      if (!artist.empty() && fold_for_search(track.singer) != folded_artist) continue;
      const auto lrc = load_track_lyrics(api.files_, library, track);
      if (!lrc) continue;
      node.text("artist", track.singer).text("title", track.title);
      // Even synced lyrics are returned as plain text, with their stamps and tags dropped.
      node.content(plain_lyrics(structure_lyrics(*lrc)));
      break;
    }
    return ok(std::move(node));
  }

  // Sending the file is left to the caller: the reply has no body, only its kind and the track.
  SubsonicReply stream() const {
    const auto id = get("id");
    if (!id) return missing("id");
    const Track* track = track_by_id(*id);
    if (track == nullptr) return not_found("Song");
    SubsonicReply reply;
    reply.kind = SubsonicReply::Kind::song;
    reply.track = track;
    return reply;
  }

  SubsonicReply cover_art() const {
    const auto id = get("id");
    if (!id) return missing("id");
    // size is checked before the id is resolved, so a bad size is reported even for an unknown id.
    const auto size = number("size", kCoverSide);
    if (!size) return error(ErrorCode::generic, "Parameter size is not a number");
    // The id is tried as a song, then as an album, then as an artist, whose first album with a
    // cover is used.
    const Track* track = track_by_id(*id);
    if (track == nullptr) {
      const Album* album = album_by_id(*id);
      if (album == nullptr) {
        if (const Artist* artist = artist_by_id(*id)) {
          for (const std::uint32_t a : artist->albums) {
            if (groups.albums()[a].cover_track >= 0) {
              album = &groups.albums()[a];
              break;
            }
          }
        }
      }
      // An album whose songs have no cover leaves track null, and the answer is then "Cover art
      // not found".
      if (album != nullptr && album->cover_track >= 0)
        track = &library.tracks()[album->cover_track];
    }
    // A song without its own cover is not found, even when other songs of its album have covers.
    if (track == nullptr || track->cover == CoverSource::none) return not_found("Cover art");
    SubsonicReply reply;
    reply.kind = SubsonicReply::Kind::cover;
    reply.track = track;
    reply.cover_side = cover_side_for(*size);
    return reply;
  }

  SubsonicReply user() const {
    const auto name = get("username");
    if (!name) return missing("username");
    // Only the configured user is known, compared byte for byte.
    if (*name != api.credentials_.user) return not_found("User");
    AnswerNode node("user");
    node.text("username", *name).flag("scrobblingEnabled", false).flag("adminRole", false);
    node.flag("settingsRole", false).flag("downloadRole", true).flag("uploadRole", false);
    node.flag("playlistRole", false).flag("coverArtRole", true).flag("commentRole", false);
    node.flag("podcastRole", false).flag("streamRole", true).flag("jukeboxRole", false);
    node.flag("shareRole", false);
    for (std::size_t i = 0; i < api.folder_names_.size(); ++i) {
      node.number_item("folder", static_cast<std::int64_t>(i) + kMusicFolderBase);
    }
    return ok(std::move(node));
  }

  SubsonicReply genres() const {
    struct Count {
      std::int64_t songs = 0;
      std::int64_t albums = 0;
    };
    // Songs are counted by their own genre and albums by the album's genre; std::map lists the
    // genre names in byte order.
    std::map<std::string, Count> counts;
    for (const Track& track : library.tracks()) {
      if (!track.details.genre.empty()) ++counts[track.details.genre].songs;
    }
    for (const Album& album : groups.albums()) {
      if (!album.genre.empty()) ++counts[album.genre].albums;
    }
    AnswerNode node("genres");
    for (const auto& [name, count] : counts) {
      // The genre's name is the node's content: element text in XML, "value" in JSON.
      node.item("genre")
          .number("songCount", count.songs)
          .number("albumCount", count.albums)
          .content(name);
    }
    return ok(std::move(node));
  }

  SubsonicReply empty(const char* name) const { return ok(AnswerNode(name)); }
};

SubsonicApi::SubsonicApi(Credentials credentials, const LibraryFiles& files,
                         std::vector<std::string> folder_names)
    : credentials_(std::move(credentials)), files_(files), folder_names_(std::move(folder_names)) {}

SubsonicReply SubsonicApi::answer(std::string_view method, const std::vector<FormField>& params,
                                  const std::shared_ptr<const Library>& library) {
  // "getAlbum.view" and "getAlbum" reach the same endpoint.
  if (method.ends_with(kViewSuffix)) method.remove_suffix(kViewSuffix.size());
  const auto format_name = param(params, "f");
  // "json" and "jsonp" both select JSON; any other or missing f gives XML.
  const AnswerFormat format = format_name && (*format_name == "json" || *format_name == "jsonp")
                                  ? AnswerFormat::json
                                  : AnswerFormat::xml;
  // Credentials are checked before the method is looked up, so even an unknown method without
  // valid credentials gets the credentials error.
  const AuthCheck auth = check_credentials(params, credentials_);
  if (auth.result != AuthResult::accepted) {
    log_event(auth.result == AuthResult::missing ? "Subsonic request without credentials"
                                                 : "Subsonic request with wrong credentials");
    const bool missing = auth.result == AuthResult::missing;
    return {
        SubsonicReply::Kind::answer,
        write_error(format, missing ? ErrorCode::missing_parameter : ErrorCode::wrong_credentials,
                    missing ? "Required parameter is missing: " + auth.missing_parameter
                            : std::string("Wrong username or password")),
        content_type_of(format)};
  }
  // Answers that need no library come first, so they never wait for the grouping.
  if (method == "ping")
    return {SubsonicReply::Kind::answer, write_ok(format), content_type_of(format)};

  // The library is dereferenced from here on, so it must be non-null for every method except ping.
  // The groups are built once per library by the cache, or reused.
  const std::shared_ptr<const MusicGroups> groups = groups_.groups_for(library);
  const Call call{*this, params, *library, *groups, format};
  using Endpoint = SubsonicReply (*)(const Call&);
  // Built once, on the first request that gets this far. The lambdas capture nothing, so each
  // converts to a plain function pointer.
  static const std::map<std::string_view, Endpoint> kEndpoints = {
      {"getLicense", [](const Call& c) { return c.license(); }},
      {"getOpenSubsonicExtensions", [](const Call& c) { return c.extensions(); }},
      {"getMusicFolders", [](const Call& c) { return c.music_folders(); }},
      {"getIndexes", [](const Call& c) { return c.indexes(); }},
      {"getArtists", [](const Call& c) { return c.artists(); }},
      {"getArtist", [](const Call& c) { return c.artist(); }},
      {"getAlbum", [](const Call& c) { return c.album(); }},
      {"getSong", [](const Call& c) { return c.song(); }},
      {"getMusicDirectory", [](const Call& c) { return c.music_directory(); }},
      {"getAlbumList", [](const Call& c) { return c.album_list(false); }},
      {"getAlbumList2", [](const Call& c) { return c.album_list(true); }},
      {"getRandomSongs", [](const Call& c) { return c.random_songs(); }},
      {"getGenres", [](const Call& c) { return c.genres(); }},
      {"search2", [](const Call& c) { return c.search(false); }},
      {"search3", [](const Call& c) { return c.search(true); }},
      {"getLyrics", [](const Call& c) { return c.lyrics_by_name(); }},
      {"getLyricsBySongId", [](const Call& c) { return c.lyrics_by_song_id(); }},
      {"stream", [](const Call& c) { return c.stream(); }},
      {"download", [](const Call& c) { return c.stream(); }},
      {"getCoverArt", [](const Call& c) { return c.cover_art(); }},
      {"getUser", [](const Call& c) { return c.user(); }},
      // Players call these as a matter of course; this library keeps no
      // playlists, stars or plays, so they answer empty (scrobble: plain ok).
      {"getPlaylists", [](const Call& c) { return c.empty("playlists"); }},
      {"getStarred", [](const Call& c) { return c.empty("starred"); }},
      {"getStarred2", [](const Call& c) { return c.empty("starred2"); }},
      {"scrobble", [](const Call& c) { return c.ok(); }},
  };
  const auto endpoint = kEndpoints.find(method);
  if (endpoint == kEndpoints.end()) {
    // The body is a not_found error, and the changed kind lets the caller tell an unknown method
    // from an item that was not found.
    SubsonicReply reply = call.error(ErrorCode::not_found, "Unknown method");
    reply.kind = SubsonicReply::Kind::unknown_method;
    return reply;
  }
  return endpoint->second(call);
}

}  // namespace sonvela::catalog::subsonic
