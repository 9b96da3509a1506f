#pragma once
// The answer to one search form: the JSON text the client reads, built from
// the index, with the HTTP status that goes with it.

#include "catalog/client_json.h"
#include "catalog/library.h"
#include "catalog/library_files.h"

#include <optional>
#include <string>
#include <string_view>

namespace sonvela::catalog {

// Results per page; the client takes a page of exactly this many as a sign
// that another page may follow.
inline constexpr std::size_t kResultsPerPage = 10;

struct SearchAnswer {
  int status = 200;  // 200, or 400 for a refused form
  std::string body;  // {"code":...,"error":"...","data":[...]}
};

// Answers `form_text` (the POST body or the query string). `base_url` is
// "http://host:port" as the client reached the service; media and cover
// links are built on it. Lyrics are read through `files`. Never throws on
// any input.
SearchAnswer answer_search(const Library& library, const LibraryFiles& files,
                           std::string_view form_text, std::string_view base_url);

// One result as the client reads it, its links on `base_url`: url
// base_url/media/ID, pic base_url/cover/COVER_ID; lyrics null when none.
JsonObject result_entry(std::string_view id, std::string_view title, std::string_view author,
                        std::optional<std::string> lyrics, std::string_view cover_id,
                        std::string_view base_url);

// The body of an answer holding `results` (an array of result_entry).
std::string results_body(JsonObject results);

// The body of a refusal: {"code":<code>,"error":"<message>","data":[]}.
std::string error_answer_body(int code, std::string_view message);

}  // namespace sonvela::catalog
