#include "catalog/library.h"

#include "catalog/catalog_log.h"
#include "catalog/search_cache.h"
#include "catalog/search_key.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <unordered_set>

namespace sonvela::catalog {
namespace {

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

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

void Library::finish() {
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  // Folders ranked once by path, so the sort compares numbers before names.
  std::vector<std::uint32_t> folder_order(folders_.size());
  std::iota(folder_order.begin(), folder_order.end(), 0);
  std::sort(folder_order.begin(), folder_order.end(),
            [this](std::uint32_t a, std::uint32_t b) { return folders_[a].path < folders_[b].path; });
  std::vector<std::uint32_t> folder_rank(folders_.size());
  for (std::uint32_t i = 0; i < folder_order.size(); ++i) folder_rank[folder_order[i]] = i;
  const auto before = [&](const Track& a, const Track& b) {
    if (a.folder != b.folder) return folder_rank[a.folder] < folder_rank[b.folder];
    return a.file_name < b.file_name;
  };
  std::vector<std::string> keys = std::move(given_keys_);
  given_keys_ = {};
  // Tracks mostly arrive in path order already (from the store, or from the
  // library before a change); then nothing moves.
  if (!std::is_sorted(tracks_.begin(), tracks_.end(), before)) {
    std::vector<std::uint32_t> order(tracks_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return before(tracks_[x], tracks_[y]); });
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

  // Two paths with the same hash are vanishingly rare; the later one in path
  // order takes the next free number, so ids stay repeatable.
  std::unordered_set<std::uint64_t> taken;
  taken.reserve(tracks_.size());
  by_id_.clear();
  by_id_.reserve(tracks_.size());
  for (std::uint32_t i = 0; i < tracks_.size(); ++i) {
    while (!taken.insert(tracks_[i].id).second) ++tracks_[i].id;
    by_id_.emplace_back(tracks_[i].id, i);
  }
  std::sort(by_id_.begin(), by_id_.end());
  tracks_.shrink_to_fit();

  SearchKeyMaker maker;
  for (std::uint32_t i = 0; i < tracks_.size(); ++i) {
    if (keys[i].empty()) keys[i] = maker.key_for(tracks_[i], folders_[tracks_[i].folder]);
  }
  std::size_t text_bytes = 0;
  for (const std::string& key : keys) text_bytes += key.size() + 1;
  search_text_.clear();
  search_text_.reserve(text_bytes);
  key_starts_.clear();
  key_starts_.reserve(tracks_.size() + 1);
  for (std::uint32_t i = 0; i < tracks_.size(); ++i) {
    key_starts_.push_back(static_cast<std::uint32_t>(search_text_.size()));
    search_text_ += keys[i];
    search_text_ += '\n';
    std::string().swap(keys[i]);
  }
  key_starts_.push_back(static_cast<std::uint32_t>(search_text_.size()));
  search_text_.shrink_to_fit();

  const auto keyed = Clock::now();
  by_title_.resize(tracks_.size());
  std::iota(by_title_.begin(), by_title_.end(), 0);
  std::stable_sort(by_title_.begin(), by_title_.end(),
                   [this](std::uint32_t a, std::uint32_t b) { return title_key(a) < title_key(b); });
  const auto titled = Clock::now();
  ngrams_.build(search_text_, key_starts_);
  search_cache_ = std::make_unique<SearchCache>();
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  log_eventf("index of %zu songs built: %.0f ms keys, %.0f ms title order, %.0f ms trigrams", tracks_.size(),
             ms(keyed - started), ms(titled - keyed), ms(Clock::now() - titled));
}

std::string_view Library::title_key(std::uint32_t index) const { return key_title(search_key(index)); }

const Track* Library::find(std::uint64_t id) const {
  const auto it = std::lower_bound(by_id_.begin(), by_id_.end(), std::make_pair(id, std::uint32_t{0}));
  if (it == by_id_.end() || it->first != id) return nullptr;
  return &tracks_[it->second];
}

std::string Library::track_path(const Track& track) const {
  return join_path(folders_[track.folder].path, track.file_name);
}

std::optional<std::string> Library::lyrics_path(const Track& track) const {
  if (track.lyrics != LyricsSource::sidecar || track.lyrics_file.empty()) return std::nullopt;
  return join_path(folders_[track.folder].path, track.lyrics_file);
}

std::optional<std::string> Library::folder_cover_path(const Track& track) const {
  const Folder& folder = folders_[track.folder];
  if (folder.cover_file.empty()) return std::nullopt;
  return join_path(folder.path, folder.cover_file);
}

}  // namespace sonvela::catalog
