#pragma once
// Reading a remote Subsonic server's JSON answers (f=json). Everything here is
// pure: the bytes of an answer in, songs, lyrics or an error out. Fields of the
// wrong type are treated as absent, so an odd server costs a field, not the
// answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalog/bridge/remote_result.h"

namespace sonvela::catalog::bridge {

// One song of a search3 answer, as the remote server names it.
struct RemoteSong {
  std::string id;
  std::string title;
  std::string artist;
  std::string album;
  std::string cover_art;     // the id to pass to getCoverArt; empty when none
  std::string suffix;        // "mp3", "flac", ...
  std::string content_type;  // "audio/mpeg", ...
  std::int64_t duration_seconds = 0;
  std::uint64_t size = 0;  // bytes of the stored file, 0 when not told
};

// The "subsonic-response" object of an answer whose status is "ok". HTML,
// broken JSON or JSON without that object is `not_subsonic`; a "failed"
// answer becomes the error its code names (40-44 `wrong_credentials`, 70
// `not_found`, others `refused`), with the server's message.
RemoteResult<nlohmann::json> read_subsonic_answer(std::string_view body);

// Whether the server said it speaks the OpenSubsonic extensions.
bool is_open_subsonic(const nlohmann::json& response);

// The songs of a search3 answer in the server's order; entries without an id
// are left out.
std::vector<RemoteSong> songs_of_search3(const nlohmann::json& response);

// LRC text from a getLyricsBySongId answer: the first synced set of lines,
// each written "[mm:ss.xx]text" with the set's offset applied the way an
// LRC [offset:] tag is (a positive offset shows lines earlier), or the first
// unsynced set as plain lines. Lines end with CR LF. nullopt when the answer
// holds no lyrics.
std::optional<std::string> lyrics_of_structured(const nlohmann::json& response);

// The text of a getLyrics answer (CR LF line ends); nullopt when empty.
std::optional<std::string> lyrics_of_plain(const nlohmann::json& response);

// "[mm:ss.xx]" for a time in milliseconds (minutes grow past 99 as needed).
std::string lrc_time_tag(std::int64_t milliseconds);

}  // namespace sonvela::catalog::bridge
