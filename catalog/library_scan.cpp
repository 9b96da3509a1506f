#include "catalog/library_scan.h"

#include "catalog/audio_tags.h"
#include "catalog/legacy_text.h"
#include "catalog/lyrics_text.h"
#include "catalog/small_file.h"
#include "catalog/track_files.h"
#include "catalog/track_id.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace sonvela::catalog {
namespace {

// Deeper trees are almost certainly loops or mistakes; they are not followed.
constexpr int kMaxDepth = 64;

constexpr std::array<std::string_view, 6> kCoverFileNames = {
    "cover.jpg", "cover.jpeg", "cover.png", "folder.jpg", "folder.jpeg", "folder.png"};

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

struct FolderListing {
  std::vector<std::string> files;     // regular files (symbolic links followed), sorted
  std::vector<std::string> folders;   // sub-folders, sorted
  std::map<std::string, std::string> by_lower_name;  // lower-case name -> the name itself
};

// Of two names that differ only in letter case ("Cover.jpg", "COVER.JPG"),
// the all-lower-case one wins, else the first in byte order, so the choice
// never depends on the order the directory lists them in.
bool preferred_spelling(const std::string& name, const std::string& other) {
  const bool lower = name == lower_ascii(name);
  if (lower != (other == lower_ascii(other))) return lower;
  return name < other;
}

FolderListing list_folder(const std::string& path) {
  FolderListing listing;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return listing;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Hidden entries (".", "..", .Trash-1000, ._song.mp3 and the like) hold no songs to offer.
    if (name.empty() || name.front() == '.') continue;
    struct stat info {};
    if (::stat((path + "/" + name).c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      listing.folders.push_back(name);
    } else if (S_ISREG(info.st_mode)) {
      listing.files.push_back(name);
      auto [it, added] = listing.by_lower_name.emplace(lower_ascii(name), name);
      if (!added && preferred_spelling(name, it->second)) it->second = name;
    }
  }
  ::closedir(dir);
  std::sort(listing.files.begin(), listing.files.end());
  std::sort(listing.folders.begin(), listing.folders.end());
  return listing;
}

std::string find_cover_file(const FolderListing& listing) {
  for (const std::string_view name : kCoverFileNames) {
    const auto it = listing.by_lower_name.find(std::string(name));
    if (it != listing.by_lower_name.end()) return it->second;
  }
  return {};
}

class Scanner {
 public:
  Scanner(const ScanProgressCallback& progress, ScanResult& result)
      : progress_(progress), result_(result) {}

  void scan(const std::string& path, const std::string& relative, int depth) {
    struct stat info {};
    if (depth > kMaxDepth || ::stat(path.c_str(), &info) != 0) return;
    // Symbolic links are followed, so each folder is entered once to avoid loops.
    if (!visited_.emplace(info.st_dev, info.st_ino).second) return;

    const FolderListing listing = list_folder(path);
    std::uint32_t folder_index = 0;
    bool folder_added = false;
    for (const std::string& name : listing.files) {
      const std::filesystem::path file_name(name);
      const auto format = audio_format_for_extension(file_name.extension().string());
      if (!format) continue;
      if (!folder_added) {
        folder_index = result_.library.add_folder(Folder{path, find_cover_file(listing)});
        folder_added = true;
      }
      add_song(listing, folder_index, path, relative, name, *format);
    }
    for (const std::string& name : listing.folders) {
      scan(path + "/" + name, relative.empty() ? name : relative + "/" + name, depth + 1);
    }
  }

 private:
  void add_song(const FolderListing& listing, std::uint32_t folder_index, const std::string& folder_path,
                const std::string& relative, const std::string& name, AudioFormat format) {
    const std::string path = folder_path + "/" + name;
    const AudioTags tags = read_audio_tags(path);
    if (!tags.readable) {
      ++progress_state_.skipped;
      report();
      return;
    }
    Track track;
    track.id = track_id_for_path(relative.empty() ? name : relative + "/" + name);
    track.folder = folder_index;
    track.file_name = name;
    track.title = !tags.title.empty() ? tags.title
                                      : utf8_from_legacy_bytes(std::filesystem::path(name).stem().string(),
                                                               LegacyFallback::gbk);
    track.singer = tags.artist;
    track.format = format;

    const std::string lyrics_file = find_lyrics_file(listing, name, folder_path);
    if (!lyrics_file.empty()) {
      track.lyrics = LyricsSource::sidecar;
      track.lyrics_file = lyrics_file;
    } else if (tags.has_lyrics) {
      track.lyrics = LyricsSource::embedded;
    }
    if (tags.has_picture) {
      track.cover = CoverSource::embedded;
    } else if (!result_.library.folders()[folder_index].cover_file.empty()) {
      track.cover = CoverSource::folder;
    }
    result_.library.add_track(std::move(track));
    ++progress_state_.songs;
    report();
  }

  // The song's stem with ".lrc" (or ".LRC", ".Lrc"), when that file has text.
  static std::string find_lyrics_file(const FolderListing& listing, const std::string& name,
                                      const std::string& folder_path) {
    const std::string stem = std::filesystem::path(name).stem().string();
    for (const char* extension : {".lrc", ".LRC", ".Lrc"}) {
      const std::string candidate = stem + extension;
      if (!std::binary_search(listing.files.begin(), listing.files.end(), candidate)) continue;
      const auto bytes = read_small_file(folder_path + "/" + candidate, kMaxLyricsFileBytes);
      if (bytes && lyrics_from_file_bytes(*bytes)) return candidate;
    }
    return {};
  }

  void report() {
    if (progress_) progress_(progress_state_);
  }

 public:
  std::size_t skipped() const { return progress_state_.skipped; }

 private:

  const ScanProgressCallback& progress_;
  ScanResult& result_;
  ScanProgress progress_state_;
  std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace

ScanResult scan_library(const std::string& root, const ScanProgressCallback& progress) {
  ScanResult result;
  std::error_code error;
  std::string absolute = std::filesystem::absolute(root, error).lexically_normal().string();
  if (error) return result;
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  struct stat info {};
  if (::stat(absolute.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return result;
  DIR* probe = ::opendir(absolute.c_str());
  if (probe == nullptr) return result;
  ::closedir(probe);
  result.folder_found = true;

  Scanner scanner(progress, result);
  scanner.scan(absolute, "", 0);
  result.library.finish();
  result.skipped = scanner.skipped();
  return result;
}

}  // namespace sonvela::catalog
