#pragma once
// What the catalog reads from a song file's tags (through TagLib): title,
// singer, album, the details players of other protocols show, embedded
// lyrics and the embedded cover picture.

#include "catalog/song_details.h"

#include <cstddef>
#include <optional>
#include <string>

namespace sonvela::catalog {

// Why a file's tags could not be read.
enum class TagProblem : unsigned char { none, unreadable, unknown_format, no_audio_stream };

struct AudioTags {
  bool readable = false;                  // an audio stream TagLib understands
  TagProblem problem = TagProblem::none;  // when not readable
  std::string title;                      // UTF-8; empty when the tags hold none
  std::string artist;                     // UTF-8; empty when the tags hold none
  std::string album;                      // UTF-8; empty when the tags hold none
  SongDetails details;
  bool has_lyrics = false;   // an embedded lyrics tag with text
  bool has_picture = false;  // an embedded picture
};

// Opens `path` once and reads everything the index needs.
AudioTags read_audio_tags(const std::string& path);

// How many song files read_audio_tags has opened in this process (a restart
// from the stored index should open none).
std::size_t song_files_opened_for_tags();

// The embedded lyrics (raw tag text, UTF-8), or nullopt.
std::optional<std::string> read_embedded_lyrics(const std::string& path);

// The embedded picture's bytes, the front cover when several are present,
// or nullopt.
std::optional<std::string> read_embedded_picture(const std::string& path);

// The same two, read from a file already open for reading (the descriptor
// stays the caller's), so what was checked when it was opened is what is read.
std::optional<std::string> read_embedded_lyrics(int fd);
std::optional<std::string> read_embedded_picture(int fd);

}  // namespace sonvela::catalog
