#pragma once
// What the catalog reads from a song file's tags (through TagLib): title,
// singer, embedded lyrics and the embedded cover picture.

#include <optional>
#include <string>

namespace sonvela::catalog {

struct AudioTags {
  bool readable = false;       // an audio stream TagLib understands
  std::string title;           // UTF-8; empty when the tags hold none
  std::string artist;          // UTF-8; empty when the tags hold none
  std::string album;           // UTF-8; empty when the tags hold none
  bool has_lyrics = false;     // an embedded lyrics tag with text
  bool has_picture = false;    // an embedded picture
};

// Opens `path` once and reads everything the index needs.
AudioTags read_audio_tags(const std::string& path);

// The embedded lyrics (raw tag text, UTF-8), or nullopt.
std::optional<std::string> read_embedded_lyrics(const std::string& path);

// The embedded picture's bytes, the front cover when several are present,
// or nullopt.
std::optional<std::string> read_embedded_picture(const std::string& path);

}  // namespace sonvela::catalog
