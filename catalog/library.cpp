/*
 * Builds and queries the read-only song index: tracks are added with optional precomputed search
 * keys, then finish() sorts them into path order, gives every track a distinct id and packs all
 * keys into one line-feed-separated text with title and trigram indexes over it. changed() makes a
 * layered library instead of a full rebuild: it shares one indexed base, indexes only the added or
 * kept changed tracks as a small finished delta library, and merges both into path order,
 * recording for each merged track which layer and index it came from. folded() turns any library,
 * layered or not, back into one whole index.
 */
#include "catalog/library.h"

#include "catalog/catalog_log.h"
#include "catalog/search_cache.h"
#include "catalog/search_key.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace sonvela::catalog {
namespace {

// Inserts a slash only when the folder does not already end in one: "/music" + "a.mp3" and "/" +
// "a.mp3" give "/music/a.mp3" and "/a.mp3"; an empty folder gives the bare name.
std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

// Every library starts with its own empty search cache, so cached pages never leak from one
// library to another.
Library::Library() : search_cache_(std::make_unique<SearchCache>()) {}
Library::~Library() = default;
Library::Library(Library&&) noexcept = default;
Library& Library::operator=(Library&&) noexcept = default;

std::uint32_t Library::add_folder(Folder folder) {
  folders_.push_back(std::move(folder));
  return static_cast<std::uint32_t>(folders_.size() - 1);
}

void Library::reserve(std::size_t tracks) {
  tracks_.reserve(tracks);
  given_keys_.reserve(tracks);
}

void Library::add_track(Track track, std::string search_key) {
  tracks_.push_back(std::move(track));
  given_keys_.push_back(std::move(search_key));
}

// Must run after the last add_track, because it consumes given_keys_ and rebuilds every derived
// structure from tracks_.
void Library::finish() {
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  // Folders ranked once by path, so the sort compares numbers before names.
  std::vector<std::uint32_t> folder_order(folders_.size());
  // Ranks come from sorting folder indexes by path in byte order; the track comparison below then
  // compares two integers instead of two strings whenever folders differ.
  std::iota(folder_order.begin(), folder_order.end(), 0);
  std::sort(folder_order.begin(), folder_order.end(), [this](std::uint32_t a, std::uint32_t b) {
    return folders_[a].path < folders_[b].path;
  });
  std::vector<std::uint32_t> folder_rank(folders_.size());
  for (std::uint32_t i = 0; i < folder_order.size(); ++i) folder_rank[folder_order[i]] = i;
  const auto before = [&](const Track& a, const Track& b) {
    if (a.folder != b.folder) return folder_rank[a.folder] < folder_rank[b.folder];
    return a.file_name < b.file_name;
  };
  // The keys are moved out and given_keys_ is reset to empty, so the library keeps no per-track
  // key strings once the packed text exists.
  std::vector<std::string> keys = std::move(given_keys_);
  given_keys_ = {};
  // Tracks mostly arrive in path order already (from the store, or from the
  // library before a change); then nothing moves.
  if (!std::is_sorted(tracks_.begin(), tracks_.end(), before)) {
    std::vector<std::uint32_t> order(tracks_.size());
    std::iota(order.begin(), order.end(), 0);
    // The permutation is sorted rather than the tracks themselves, so each key can follow its
    // track; stable_sort keeps tracks with the same folder and file name in the order they were
    // added.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
      return before(tracks_[x], tracks_[y]);
    });
    std::vector<Track> sorted;
    sorted.reserve(tracks_.size());
    std::vector<std::string> sorted_keys;
    sorted_keys.reserve(tracks_.size());
    for (const std::uint32_t i : order) {
      sorted.push_back(std::move(tracks_[i]));
      sorted_keys.push_back(std::move(keys[i]));
    }
    tracks_ = std::move(sorted);
    keys = std::move(sorted_keys);
  }

  // Ids are made unique once tracks are in path order, so that collisions resolve the same way on
  // every build.
  index_by_id();
  tracks_.shrink_to_fit();

  SearchKeyMaker maker;
  for (std::uint32_t i = 0; i < tracks_.size(); ++i) {
    // A track added with an empty key gets one made here from the track and its folder.
    if (keys[i].empty()) keys[i] = maker.key_for(tracks_[i], folders_[tracks_[i].folder]);
  }
  std::size_t text_bytes = 0;
  // The extra byte per key is its line feed, so the reserve is exact.
  for (const std::string& key : keys) text_bytes += key.size() + 1;
  search_text_.clear();
  search_text_.reserve(text_bytes);
  key_starts_.clear();
  key_starts_.reserve(tracks_.size() + 1);
  for (std::uint32_t i = 0; i < tracks_.size(); ++i) {
    // Worked example: keys "ab" and "c" give the text "ab\nc\n" and starts {0, 3, 5};
    // search_key(1) is substr(3, 5 - 3 - 1) = "c", and the final entry lets the last key be cut
    // the same way.
    key_starts_.push_back(static_cast<std::uint32_t>(search_text_.size()));
    search_text_ += keys[i];
    search_text_ += '\n';
    // Swapping with an empty string frees each key's buffer as soon as it is copied, so peak
    // memory stays close to one copy of the text.
    std::string().swap(keys[i]);
  }
  key_starts_.push_back(static_cast<std::uint32_t>(search_text_.size()));
  search_text_.shrink_to_fit();

  const auto keyed = Clock::now();
  by_title_.resize(tracks_.size());
  std::iota(by_title_.begin(), by_title_.end(), 0);
  // The permutation starts as 0..n-1 and the sort is stable, so equal title keys stay in index
  // order, as by_title() promises.
  std::stable_sort(by_title_.begin(), by_title_.end(), [this](std::uint32_t a, std::uint32_t b) {
    return title_key(a) < title_key(b);
  });
  const auto titled = Clock::now();
  ngrams_.build(search_text_, key_starts_);
  // A new cache replaces any searches cached against the previous contents.
  search_cache_ = std::make_unique<SearchCache>();
  const auto ms = [](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  log_eventf("index of %zu songs built: %.0f ms keys, %.0f ms title order, %.0f ms trigrams",
             tracks_.size(), ms(keyed - started), ms(titled - keyed), ms(Clock::now() - titled));
}

// Two paths with the same hash are vanishingly rare; the later one in path
// order takes the next free number, so ids stay repeatable.
void Library::index_by_id() {
  // by_id_ pairs (id, track index) and is sorted so that find() can binary-search it.
  by_id_.clear();
  by_id_.reserve(tracks_.size());
  for (std::uint32_t i = 0; i < tracks_.size(); ++i) by_id_.emplace_back(tracks_[i].id, i);
  std::sort(by_id_.begin(), by_id_.end());
  const auto repeated = [](const auto& a, const auto& b) { return a.first == b.first; };
  // In the common case with no repeated id, the pairs built above are final.
  if (std::adjacent_find(by_id_.begin(), by_id_.end(), repeated) == by_id_.end()) return;
  std::unordered_set<std::uint64_t> taken;
  taken.reserve(tracks_.size());
  by_id_.clear();
  // Collisions are resolved by walking tracks in path order and bumping each id until it is
  // unused. Example: ids 7, 7, 8 become 7, 8, 9, because the second track takes 8 and the third
  // then finds 8 taken.
  for (std::uint32_t i = 0; i < tracks_.size(); ++i) {
    while (!taken.insert(tracks_[i].id).second) ++tracks_[i].id;
    by_id_.emplace_back(tracks_[i].id, i);
  }
  std::sort(by_id_.begin(), by_id_.end());
}

std::string_view Library::title_key(std::uint32_t index) const {
  return key_title(search_key(index));
}

std::string_view Library::layer_key(std::uint32_t index) const {
  // Each sources_ entry holds the index in the base, or, with the kFromDelta bit set, the index in
  // the delta.
  const std::uint32_t source = sources_[index];
  if (source & kFromDelta) return delta_->search_key(source & ~kFromDelta);
  return base_->search_key(source);
}

std::size_t Library::changed_tracks() const {
  if (!base_) return 0;
  // The delta's size plus the base tracks that were dropped. Example: base of 100, merged 99 of
  // which 2 come from the delta: 2 + (100 - 97) = 5.
  return delta_->size() + (base_->size() - (tracks_.size() - delta_->size()));
}

Library Library::changed(const std::shared_ptr<const Library>& current, const TrackFilter& gone,
                         std::vector<NewTrack> added) {
  const Library& now = *current;
  Library result;
  // A library that is already layered passes its own base on, so layers never nest deeper than one
  // base plus one delta.
  result.base_ = now.layered() ? now.base_ : current;
  const Library& base = *result.base_;
  // Folders are only ever appended, so a folder keeps its index in the base,
  // the changes and the result alike.
  result.folders_ = now.folders_;
  std::unordered_map<std::string, std::uint32_t> folder_by_path;
  for (std::uint32_t i = 0; i < result.folders_.size(); ++i)
    folder_by_path[result.folders_[i].path] = i;
  // An incoming folder reuses the known index only when path, cover file and relative path all
  // match; otherwise it is appended and the map points its path at the new index, so older tracks
  // keep the old entry.
  const auto folder_of = [&](Folder& folder) {
    const auto known = folder_by_path.find(folder.path);
    if (known != folder_by_path.end()) {
      const Folder& same = result.folders_[known->second];
      if (same.cover_file == folder.cover_file && same.relative == folder.relative)
        return known->second;
    }
    result.folders_.push_back(std::move(folder));
    const auto index = static_cast<std::uint32_t>(result.folders_.size() - 1);
    folder_by_path[result.folders_.back().path] = index;
    return index;
  };

  Library delta;
  if (now.layered()) {
    const Library& old_delta = *now.delta_;
    // Changed tracks from the previous delta stay in the new delta unless `gone` takes them,
    // keeping their already-made search keys.
    for (std::uint32_t i = 0; i < old_delta.size(); ++i) {
      const Track& track = old_delta.tracks_[i];
      if (!gone(result.folders_[track.folder], track)) {
        delta.add_track(track, std::string(old_delta.search_key(i)));
      }
    }
  }
  for (NewTrack& song : added) {
    song.track.folder = folder_of(song.folder);
    delta.add_track(std::move(song.track), std::move(song.search_key));
  }
  // The delta shares the result's folder list, so a folder index means the same folder in the
  // delta, the base and the merged result.
  delta.folders_ = result.folders_;
  // finish() sorts the delta into path order, which the merge below relies on.
  delta.finish();

  // The base's tracks that stay and the delta's, merged in path order.
  const auto before = [&result](const Track& a, const Track& b) {
    if (a.folder != b.folder) {
      // Folders are compared by path because the base and delta were ordered by the same paths;
      // two folder indexes with one path fall through to the file name.
      const int order = result.folders_[a.folder].path.compare(result.folders_[b.folder].path);
      if (order != 0) return order < 0;
    }
    return a.file_name < b.file_name;
  };
  // Every position starts as kGone; only tracks that reach the merged list get a real position.
  result.base_to_merged_.assign(base.size(), kGone);
  result.delta_to_merged_.assign(delta.size(), kGone);
  result.tracks_.reserve(base.size() + delta.size());
  result.sources_.reserve(base.size() + delta.size());
  std::uint32_t in_delta = 0;
  const auto take_delta = [&] {
    result.delta_to_merged_[in_delta] = static_cast<std::uint32_t>(result.tracks_.size());
    result.sources_.push_back(in_delta | kFromDelta);
    result.tracks_.push_back(delta.tracks_[in_delta++]);
  };
  for (std::uint32_t i = 0; i < base.size(); ++i) {
    // Base tracks that the current layered library had already removed stay removed.
    if (now.layered() && now.base_to_merged_[i] == kGone) continue;
    const Track& track = base.tracks_[i];
    if (gone(result.folders_[track.folder], track)) continue;
    while (in_delta < delta.size() && before(delta.tracks_[in_delta], track)) take_delta();
    result.base_to_merged_[i] = static_cast<std::uint32_t>(result.tracks_.size());
    result.sources_.push_back(i);
    result.tracks_.push_back(track);
  }
  while (in_delta < delta.size()) take_delta();
  // Merging can bring together ids from both layers, so the id index is rebuilt and repeats are
  // resolved over the merged order.
  result.index_by_id();
  result.delta_ = std::make_shared<const Library>(std::move(delta));
  return result;
}

// Keys are copied, not remade, because finish() only makes keys that are empty; for a layered
// library search_key() reads them from the two layers.
Library Library::folded() const {
  Library whole;
  whole.folders_ = folders_;
  whole.reserve(tracks_.size());
  for (std::uint32_t i = 0; i < tracks_.size(); ++i)
    whole.add_track(tracks_[i], std::string(search_key(i)));
  whole.finish();
  return whole;
}

const Track* Library::find(std::uint64_t id) const {
  // Pairs sort by id first, so searching for (id, 0) lands on the only pair with that id if there
  // is one.
  const auto it =
      std::lower_bound(by_id_.begin(), by_id_.end(), std::make_pair(id, std::uint32_t{0}));
  if (it == by_id_.end() || it->first != id) return nullptr;
  return &tracks_[it->second];
}

std::string Library::track_path(const Track& track) const {
  return join_path(folders_[track.folder].path, track.file_name);
}

std::optional<std::string> Library::lyrics_path(const Track& track) const {
  // A path is given only for sidecar lyrics that name a file; embedded or absent lyrics give
  // nullopt.
  if (track.lyrics != LyricsSource::sidecar || track.lyrics_file.empty()) return std::nullopt;
  return join_path(folders_[track.folder].path, track.lyrics_file);
}

std::optional<std::string> Library::folder_cover_path(const Track& track) const {
  const Folder& folder = folders_[track.folder];
  if (folder.cover_file.empty()) return std::nullopt;
  return join_path(folder.path, folder.cover_file);
}

}  // namespace sonvela::catalog
