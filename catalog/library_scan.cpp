/*
 * Turns folders into song records in two phases. walk lists each folder into a Listing (sorted
 * file and song names, chosen cover image) without opening any song. Then each listing's songs go
 * through look_up, read_tags and record_song, a block at a time: the file is stat'ed, its stored
 * record is consulted, only changed files have their tags read on several threads, and the result
 * is recorded in order. Progress counts, the queue of records to write and the sticky
 * store-failure flag live in the scanner across calls, so the caller must call flush() to write
 * the last partial batch.
 */
#include "catalog/library_scan.h"

#include "catalog/audio_tags.h"
#include "catalog/legacy_text.h"
#include "catalog/lyrics_text.h"
#include "catalog/search_key.h"
#include "catalog/small_file.h"
#include "catalog/song_file_name.h"
#include "catalog/track_files.h"
#include "catalog/track_store.h"

#include <dirent.h>
#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>
#include <thread>
#include <utility>

namespace sonvela::catalog {
namespace {

// Deeper trees are almost certainly mistakes; they are not followed.
constexpr int kMaxDepth = 64;
// Changed records are written in transactions of this many.
constexpr std::size_t kWriteBatch = 500;
// Songs are looked up and recorded in blocks of this many, their tags read
// on up to this many threads (one per core) meanwhile.
constexpr std::size_t kReadBlock = 64;
constexpr std::size_t kMaxTagReaders = 4;

constexpr std::array<std::string_view, 6> kCoverFileNames = {
    "cover.jpg", "cover.jpeg", "cover.png", "folder.jpg", "folder.jpeg", "folder.png"};

// Each char goes through unsigned char because std::tolower has undefined behaviour for negative
// values, which bytes of non-ASCII names would give.
std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// Of two names that differ only in letter case ("Cover.jpg", "COVER.JPG"),
// the all-lower-case one wins, else the first in byte order, so the choice
// never depends on the order the directory lists them in.
bool preferred_spelling(const std::string& name, const std::string& other) {
  // "Cover.jpg" against "cover.jpg": only the second is all lower case, so it wins; "Cover.jpg"
  // against "COVER.JPG": neither is, and 'O' sorts before 'o', so "COVER.JPG" wins.
  const bool lower = name == lower_ascii(name);
  if (lower != (other == lower_ascii(other))) return lower;
  return name < other;
}

// "a.tar.gz" gives ".gz", with the dot; a name whose only dot is its first character has no
// extension.
std::string extension_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// "Singer - Title.mp3" gives "Singer - Title"; a name without an extension is its own stem.
std::string stem_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The cores this process may run on (fewer than the machine's when limited).
std::size_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 asks about the calling thread; if the query fails, one core is assumed.
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
}

bool inside(const std::string& path, const std::string& folder) {
  // The '/' check keeps "/musicals/a" from counting as inside "/music".
  return path == folder ||
         (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

SkipReason skip_reason_for(TagProblem problem) {
  switch (problem) {
    case TagProblem::none: return SkipReason::none;
    case TagProblem::unreadable: return SkipReason::unreadable;
    case TagProblem::unknown_format: return SkipReason::unknown_format;
    case TagProblem::no_audio_stream: return SkipReason::no_audio_stream;
  }
  // Reached only for a value outside the enumerators listed above.
  return SkipReason::unreadable;
}

std::int64_t modified_ns(const struct stat& info) {
  // Seconds and nanoseconds folded into one count; with the size, this decides whether stored tags
  // still hold.
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

}  // namespace

struct SongScanner::Listing {
  std::string path;
  std::string root;
  std::vector<std::string> songs;                    // files with a song's extension, sorted
  std::vector<std::string> files;                    // every regular file, sorted
  std::map<std::string, std::string> by_lower_name;  // cover names: lower case -> as spelt
  std::string cover_file;
};

SongScanner::SongScanner(std::vector<std::string> roots, TrackStore* store)
    : roots_(std::move(roots)), store_(store) {}

std::string SongScanner::root_of(const std::string& path) const {
  std::string best;
  for (const std::string& root : roots_) {
    // The longest matching root wins: with roots "/m" and "/m/jazz", "/m/jazz/a" belongs to
    // "/m/jazz".
    if (inside(path, root) && root.size() > best.size()) best = root;
  }
  return best;
}

void SongScanner::walk(const std::string& folder, bool recursive, std::vector<Listing>& listings,
                       ScanOutput& output) {
  // Device and inode pairs keep a directory reached twice under different names from being listed
  // twice.
  std::set<std::pair<dev_t, ino_t>> visited;
  std::vector<std::pair<std::string, int>> pending{{folder, 0}};
  // Every listing of this walk shares the root of the starting folder.
  const std::string root = root_of(folder);
  while (!pending.empty() && !stopping()) {
    auto [path, depth] = std::move(pending.back());
    pending.pop_back();
    struct stat info {};
    // lstat does not follow links, so a link to a folder fails S_ISDIR and is skipped.
    if (depth > kMaxDepth || ::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    if (!visited.emplace(info.st_dev, info.st_ino).second) continue;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
      // An unreadable folder is noted and the walk goes on with the rest.
      output.unreadable_folders.push_back(path);
      continue;
    }
    output.folders.push_back(path);
    if (folder_listener_) folder_listener_(path);
    Listing listing;
    listing.path = path;
    listing.root = root;
    std::vector<std::string> subfolders;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      // Hidden entries (".", "..", .Trash-1000, ._song.mp3 and the like) hold no songs to offer.
      if (name.empty() || name.front() == '.') continue;
      std::string child = path + "/" + name;
      // The directory tells most entries' kind; only links and file systems
      // that do not say are asked.
      struct stat child_info {};
      // DT_LNK and DT_UNKNOWN fall through to lstat.
      if (entry->d_type == DT_REG) {
        child_info.st_mode = S_IFREG;
      } else if (entry->d_type == DT_DIR) {
        child_info.st_mode = S_IFDIR;
      } else if (::lstat(child.c_str(), &child_info) != 0) {
        continue;
      }
      if (S_ISLNK(child_info.st_mode)) {
        // A link counts only as a file inside the library.
        char resolved[PATH_MAX];
        // The link keeps its own name in the listing; realpath must land inside some root, and
        // stat (which follows links) must show a regular file.
        if (::realpath(child.c_str(), resolved) == nullptr || root_of(resolved).empty() ||
            ::stat(resolved, &child_info) != 0 || !S_ISREG(child_info.st_mode)) {
          continue;
        }
      }
      if (S_ISDIR(child_info.st_mode)) {
        subfolders.push_back(std::move(child));
      } else if (S_ISREG(child_info.st_mode)) {
        listing.files.push_back(name);
        // Every regular file is kept, since lyrics lookups search it; only names with a known
        // audio extension count as songs.
        if (audio_format_for_extension(extension_of(name))) listing.songs.push_back(name);
        std::string lower = lower_ascii(name);
        if (std::find(kCoverFileNames.begin(), kCoverFileNames.end(), lower) ==
            kCoverFileNames.end())
          continue;
        auto [it, added] = listing.by_lower_name.emplace(std::move(lower), name);
        // emplace keeps the first spelling met; a later one replaces it only if preferred_spelling
        // favours it.
        if (!added && preferred_spelling(name, it->second)) it->second = name;
      }
    }
    ::closedir(dir);
    // Sorted so that scan_file and record_song can binary_search these lists.
    std::sort(listing.files.begin(), listing.files.end());
    std::sort(listing.songs.begin(), listing.songs.end());
    for (const std::string_view cover : kCoverFileNames) {
      const auto it = listing.by_lower_name.find(std::string(cover));
      if (it != listing.by_lower_name.end()) {
        listing.cover_file = it->second;
        break;
      }
    }
    // total grows folder by folder as the walk goes.
    progress_state_.total += listing.songs.size();
    listings.push_back(std::move(listing));
    // Without recursion only the starting folder, the first popped, is listed.
    if (!recursive) break;
    // Walked in name order: pushed in reverse.
    std::sort(subfolders.rbegin(), subfolders.rend());
    for (std::string& sub : subfolders) pending.emplace_back(std::move(sub), depth + 1);
  }
}

void SongScanner::scan_folder(const std::string& folder, bool recursive, ScanOutput& output) {
  std::vector<Listing> listings;
  walk(folder, recursive, listings, output);
  // Reported once after the walk so that total is known before any song is counted.
  report();
  for (const Listing& listing : listings) {
    if (stopping()) break;
    scan_listing(listing, output);
  }
  output.stopped = stopping();
}

void SongScanner::scan_file(const std::string& folder, const std::string& name,
                            ScanOutput& output) {
  std::vector<Listing> listings;
  walk(folder, /*recursive=*/false, listings, output);
  // Empty when the folder is gone, is no folder, or cannot be opened.
  if (listings.empty()) return;
  const Listing& listing = listings.front();
  // A name without a song extension is never in songs, so it yields nothing.
  if (std::binary_search(listing.songs.begin(), listing.songs.end(), name))
    add_song(listing, name, output);
}

// The listing's songs a block at a time: each block's files looked up in the
// store, the tags of those that need reading read on several threads at once
// (reading is most of a first scan), then recorded in order.
void SongScanner::scan_listing(const Listing& listing, ScanOutput& output) {
  // With 150 songs the blocks are 0–63, 64–127 and 128–149.
  for (std::size_t begin = 0; begin < listing.songs.size(); begin += kReadBlock) {
    if (stopping()) return;
    const std::size_t end = std::min(listing.songs.size(), begin + kReadBlock);
    std::vector<PendingSong> block;
    block.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
      // Files that vanished between the listing and the stat are dropped from the block.
      if (auto song = look_up(listing, listing.songs[i])) block.push_back(std::move(*song));
    }
    read_tags(block);
    // A stop during read_tags can leave tags unread, so the whole block is dropped rather than
    // recorded with empty tags.
    if (stopping()) return;
    for (PendingSong& song : block) record_song(listing, song, output);
  }
}

void SongScanner::add_song(const Listing& listing, const std::string& name, ScanOutput& output) {
  auto song = look_up(listing, name);
  if (!song) return;
  std::vector<PendingSong> one;
  one.push_back(std::move(*song));
  read_tags(one);
  if (!stopping()) record_song(listing, one.front(), output);
}

// The file's size and time, and what the store remembers of it; nothing when
// the file is gone.
std::optional<SongScanner::PendingSong> SongScanner::look_up(const Listing& listing,
                                                             const std::string& name) {
  PendingSong song;
  SongRecord& record = song.record;
  record.root = listing.root;
  record.folder = listing.path;
  record.file_name = name;
  // The optional holds a value here: callers pass only names from listing.songs, which hold only
  // names with a known audio extension.
  record.format = *audio_format_for_extension(extension_of(name));
  const std::string path = record.path();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;  // gone meanwhile
  record.size = info.st_size;
  record.modified_ns = modified_ns(info);
  song.stored = store_ != nullptr ? store_->find(path) : std::nullopt;
  // A matching root is required too, so a song now reached under another root has its tags read
  // again.
  song.unchanged = song.stored && song.stored->size == record.size &&
                   song.stored->modified_ns == record.modified_ns &&
                   song.stored->root == record.root;
  return song;
}

void SongScanner::read_tags(std::vector<PendingSong>& block) {
  std::vector<PendingSong*> to_read;
  for (PendingSong& song : block) {
    if (!song.unchanged) to_read.push_back(&song);
  }
  // Work sharing: each reader takes the next unclaimed index, so faster threads read more files.
  std::atomic<std::size_t> next{0};
  const auto reader = [&] {
    for (std::size_t k = next++; k < to_read.size() && !stopping(); k = next++) {
      to_read[k]->tags = read_audio_tags(to_read[k]->record.path());
    }
  };
  // With 10 files to read on 8 cores this gives 4 readers: 3 helpers plus the calling thread; with
  // nothing to read no helper starts and reader returns at once.
  const std::size_t threads =
      std::min<std::size_t>({to_read.size(), kMaxTagReaders, usable_cores()});
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(reader);
  reader();
  for (std::thread& helper : helpers) helper.join();
}

void SongScanner::record_song(const Listing& listing, PendingSong& song, ScanOutput& output) {
  SongRecord& record = song.record;
  const std::string& name = record.file_name;
  const std::optional<SongRecord>& stored = song.stored;
  const bool unchanged = song.unchanged;
  // Unchanged files take the stored tags; lyrics and cover are still checked below, since sibling
  // files can change without the song changing.
  if (unchanged) {
    record.skipped = stored->skipped;
    record.title = stored->title;
    record.singer = stored->singer;
    record.album = stored->album;
    record.details = stored->details;
    record.embedded_lyrics = stored->embedded_lyrics;
    record.embedded_picture = stored->embedded_picture;
    record.search_key = stored->search_key;
  } else {
    const AudioTags& tags = song.tags;
    record.skipped = tags.readable ? SkipReason::none : skip_reason_for(tags.problem);
    record.title = tags.title;
    record.singer = tags.artist;
    record.album = tags.album;
    record.details = tags.details;
    record.embedded_lyrics = tags.has_lyrics;
    record.embedded_picture = tags.has_picture;
    // A readable but untitled file takes its title, and a missing singer, from its file name,
    // decoded with GBK as the fallback for non-UTF-8 bytes.
    if (record.title.empty() && record.skipped == SkipReason::none) {
      // Untagged: the file name, "Singer - Title" or a title alone.
      const NameParts parts =
          song_parts_from_file_name(utf8_from_legacy_bytes(stem_of(name), LegacyFallback::gbk));
      record.title = parts.title;
      if (record.singer.empty()) record.singer = parts.singer;
    }
  }
  // The song's stem with ".lrc" (or ".LRC", ".Lrc"), when that file has text.
  const std::string stem = stem_of(name);
  // The first of these spellings whose file yields lyrics is used; a file present but without
  // usable text is passed over.
  for (const char* extension : {".lrc", ".LRC", ".Lrc"}) {
    const std::string candidate = stem + extension;
    if (!std::binary_search(listing.files.begin(), listing.files.end(), candidate)) continue;
    const auto bytes = read_small_file(listing.path + "/" + candidate, kMaxLyricsFileBytes);
    if (bytes && lyrics_from_file_bytes(*bytes)) {
      record.lyrics_file = candidate;
      break;
    }
  }
  record.cover_file = listing.cover_file;

  // Only when nothing differs from the stored record is the write skipped.
  const bool same_as_stored = unchanged && stored->lyrics_file == record.lyrics_file &&
                              stored->cover_file == record.cover_file;
  if (record.skipped == SkipReason::none) {
    ++progress_state_.songs;
  } else {
    ++progress_state_.skipped;
  }
  ++progress_state_.done;
  make_search_key(record, key_maker_);
  // Changed records are queued; every 500th write flushes a batch, and the rest wait for flush().
  if (store_ != nullptr && !same_as_stored) {
    pending_writes_.push_back(record);
    if (pending_writes_.size() >= kWriteBatch) flush();
  }
  output.records.push_back(std::move(record));
  report();
}

bool SongScanner::flush() {
  // Returns the sticky failure state even when nothing is queued.
  if (store_ == nullptr || pending_writes_.empty()) return !store_failed_;
  // A refused batch is cleared like a written one and stays unwritten, but every later flush
  // reports failure.
  if (!store_->write(pending_writes_, {})) store_failed_ = true;
  pending_writes_.clear();
  return !store_failed_;
}

void SongScanner::report() {
  if (progress_) progress_(progress_state_);
}

std::string library_root(const std::string& folder) {
  char resolved[PATH_MAX];
  // realpath makes the path absolute, resolves links and drops a trailing slash; the opendir probe
  // checks that the folder can actually be read.
  if (::realpath(folder.c_str(), resolved) == nullptr) return {};
  struct stat info {};
  if (::stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  DIR* probe = ::opendir(resolved);
  if (probe == nullptr) return {};
  ::closedir(probe);
  return resolved;
}

ScanResult scan_library(const std::string& root, const ScanProgressCallback& progress) {
  ScanResult result;
  const std::string absolute = library_root(root);
  if (absolute.empty()) return result;
  result.folder_found = true;
  // With no store every tag is read fresh and nothing is written.
  SongScanner scanner({absolute}, nullptr);
  scanner.set_progress(progress);
  ScanOutput output;
  scanner.scan_folder(absolute, /*recursive=*/true, output);
  for (const SongRecord& record : output.records) {
    // Skipped files keep their records in the output; the result lists only their paths and
    // reasons.
    if (record.skipped != SkipReason::none)
      result.skipped_files.push_back({record.path(), record.skipped});
  }
  result.skipped = result.skipped_files.size();
  result.library = library_from_records(output.records);
  return result;
}

}  // namespace sonvela::catalog
