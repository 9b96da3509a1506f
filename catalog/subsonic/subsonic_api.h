#pragma once
// The Subsonic (OpenSubsonic) API over the catalog's library, read-only:
// browsing by artist and album, search, random songs and album lists,
// streaming, covers and lyrics. Every answer is computed here; sending a
// song's or a cover's bytes is left to the service, which serves them the
// way it serves its own links (byte ranges, cached and scaled covers).
// Every id names an indexed song, album or artist; nothing else is reachable.

#include "catalog/cover_image.h"
#include "catalog/form_fields.h"
#include "catalog/library.h"
#include "catalog/library_files.h"
#include "catalog/subsonic/music_groups.h"
#include "catalog/subsonic/subsonic_answer.h"
#include "catalog/subsonic/subsonic_auth.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonvela::catalog::subsonic {

// Most items one list answer holds, whatever a client asks for.
inline constexpr std::int64_t kMaxListItems = 500;

struct SubsonicReply {
  enum class Kind : unsigned char {
    answer,  // body and content_type are the whole answer
    song,    // send the track's file
    cover,   // send the track's cover, at most cover_side pixels on its longest side
    unknown_method,
  };
  Kind kind = Kind::answer;
  std::string body;
  std::string_view content_type;
  const Track* track = nullptr;  // for song and cover; points into the library asked
  int cover_side = kCoverSide;
};

class SubsonicApi {
 public:
  // `files` must outlive this object; `folder_names` name the music folders shown.
  SubsonicApi(Credentials credentials, const LibraryFiles& files,
              std::vector<std::string> folder_names);

  // `method`: what follows "/rest/" in the path (".view" may end it);
  // `params`: the fields of the query and of a form body.
  SubsonicReply answer(std::string_view method, const std::vector<FormField>& params,
                       const std::shared_ptr<const Library>& library);

 private:
  struct Call;

  const Credentials credentials_;
  const LibraryFiles& files_;
  const std::vector<std::string> folder_names_;
  MusicGroupsCache groups_;
};

// The side a cover is prepared at for a requested size: the smallest of a
// few steps that is at least as large, at most kCoverSide, so that any number
// of sizes asked for shares a few cached pictures.
int cover_side_for(std::int64_t requested);

}  // namespace sonvela::catalog::subsonic
