/*
 * Turns a search form into the client's JSON answer. The form is read and checked, and
 * page_of_tracks picks the page's track indexes, by ranked name search or by id lookup. Each track
 * then becomes a result entry with its lyrics and its media and cover links on the base URL.
 */
#include "catalog/search_answer.h"

#include "catalog/client_json.h"
#include "catalog/search_request.h"
#include "catalog/track_files.h"
#include "catalog/track_id.h"
#include "catalog/track_search.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace sonvela::catalog {
namespace {

JsonObject result_object(const Library& library, const LibraryFiles& files, const Track& track,
                         std::string_view base_url) {
  const std::string id = format_track_id(track.id);
  // A local track's id serves as both its media id and its cover id.
  return result_entry(id, track.title, track.singer, load_track_lyrics(files, library, track), id,
                      base_url);
}

// The tracks of the requested page (1-based), in rank order.
std::vector<std::uint32_t> page_of_tracks(const Library& library, const SearchRequest& request) {
  // With 25 tracks the limit is 25 / 10 + 1 = 3, so page 3 starts at track 20 and page 4 is empty
  // without any search.
  if (request.filter == SearchFilter::name) {
    // Checked before multiplying, so a huge page number cannot overflow.
    if (request.page - 1 >= library.size() / kResultsPerPage + 1) return {};
    const std::uint64_t first = (request.page - 1) * kResultsPerPage;
    return find_tracks_page(library, request.input, static_cast<std::size_t>(first),
                            kResultsPerPage);
  }
  const auto id = parse_track_id(request.input);
  const Track* track = id ? library.find(*id) : nullptr;
  // An id search has one page only; an unknown id gives an empty list, not a refusal.
  if (track == nullptr || request.page != 1) return {};
  // The index is the track's offset in tracks(), which the loop in answer_search reads back.
  return {static_cast<std::uint32_t>(track - library.tracks().data())};
}

}  // namespace

JsonObject result_entry(std::string_view id, std::string_view title, std::string_view author,
                        std::optional<std::string> lyrics, std::string_view cover_id,
                        std::string_view base_url) {
  JsonObject result;
  result["id"] = std::string(id);
  // The client's pattern needs exactly these five keys, in this order, last in the object.
  result["title"] = std::string(title);
  result["author"] = std::string(author);
  if (lyrics) {
    result["lrc"] = std::move(*lyrics);
  } else {
    result["lrc"] = nullptr;  // the client shows its no-lyrics text for "null,"
  }
  result["url"] = std::string(base_url) + "/media/" + std::string(id);
  result["pic"] = std::string(base_url) + "/cover/" + std::string(cover_id);
  return result;
}

std::string results_body(JsonObject results) {
  JsonObject document;
  document["code"] = 200;
  document["error"] = "";
  document["data"] = std::move(results);
  return client_json_text(document);
}

std::string error_answer_body(int code, std::string_view message) {
  JsonObject document;
  document["code"] = code;
  document["error"] = std::string(message);
  document["data"] = JsonObject::array();
  return client_json_text(document);
}

SearchAnswer answer_search(const Library& library, const LibraryFiles& files,
                           std::string_view form_text, std::string_view base_url) {
  const SearchRequestCheck check = read_search_request(form_text);
  if (!check.request) return SearchAnswer{400, error_answer_body(400, check.error)};
  const SearchRequest& request = *check.request;
  // An id that does not parse is refused with 400, while a well-formed id that matches nothing
  // gets 200 and no results.
  if (request.filter == SearchFilter::id && !parse_track_id(request.input)) {
    return SearchAnswer{400, error_answer_body(400, "input is not a song id")};
  }

  JsonObject data = JsonObject::array();
  for (const std::uint32_t index : page_of_tracks(library, request)) {
    data.push_back(result_object(library, files, library.tracks()[index], base_url));
  }
  return SearchAnswer{200, results_body(std::move(data))};
}

}  // namespace sonvela::catalog
