#pragma once
// The client's search protocol served from a remote Subsonic server instead
// of folders (the bridge): a search form becomes one search3 call for its
// page of ten songs, each song's lyrics are asked for at once (all songs of
// the page together), and the results' links point at this service, which
// forwards them, so the remote's address and credentials never reach the
// client. Remote ids travel in our links as hexadecimal, so any id the
// remote uses makes a plain path segment.

#include "catalog/bridge/subsonic_remote.h"
#include "catalog/search_answer.h"

#include <optional>
#include <string>
#include <string_view>

namespace sonvela::catalog {

// Longest remote id a link may carry; longer ones are not ids.
inline constexpr std::size_t kMaxRemoteIdBytes = 256;

// The path segment of a link for the remote's id `id`.
std::string link_id_for_remote(std::string_view id);
// The remote id a link's segment names; nullopt for anything not made by
// link_id_for_remote.
std::optional<std::string> remote_id_from_link(std::string_view segment);

class RemoteCatalog {
 public:
  explicit RemoteCatalog(bridge::RemoteServer server) : remote_(std::move(server)) {}

  // Answers `form_text` as answer_search does for a library; when the remote
  // fails, a 502 refusal that says so (never its address or credentials).
  SearchAnswer answer_search(std::string_view form_text, std::string_view base_url);

  bridge::SubsonicRemote& remote() { return remote_; }

 private:
  bridge::SubsonicRemote remote_;
};

}  // namespace sonvela::catalog
