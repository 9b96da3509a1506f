#include "catalog/remote_catalog.h"

#include "catalog/catalog_log.h"
#include "catalog/hex_text.h"
#include "catalog/search_request.h"

#include <algorithm>
#include <future>
#include <limits>
#include <vector>

namespace sonvela::catalog {
namespace {

constexpr int kBadGateway = 502;

}  // namespace

std::string link_id_for_remote(std::string_view id) { return hex_encode(id); }

std::optional<std::string> remote_id_from_link(std::string_view segment) {
  // Only the spelling link_id_for_remote gives (lower-case digits) names a song.
  const bool upper =
      std::any_of(segment.begin(), segment.end(), [](char ch) { return ch >= 'A' && ch <= 'F'; });
  if (segment.empty() || upper || segment.size() > kMaxRemoteIdBytes * 2) return std::nullopt;
  return hex_decode(segment);
}

SearchAnswer RemoteCatalog::answer_search(std::string_view form_text, std::string_view base_url) {
  const SearchRequestCheck check = read_search_request(form_text);
  if (!check.request) return SearchAnswer{400, error_answer_body(400, check.error)};
  const SearchRequest& request = *check.request;
  // A remote server is searched by name only; pages beyond what an offset
  // can say hold nothing.
  constexpr std::uint64_t kLastPage = std::numeric_limits<int>::max() / kResultsPerPage;
  if (request.filter != SearchFilter::name || request.page > kLastPage) {
    return SearchAnswer{200, results_body(JsonObject::array())};
  }
  const int offset = static_cast<int>((request.page - 1) * kResultsPerPage);
  auto songs = remote_.search3(request.input, static_cast<int>(kResultsPerPage), offset);
  if (!songs.ok()) {
    log_event("the music server refused a search: " + songs.error().message);
    return SearchAnswer{
        kBadGateway, error_answer_body(kBadGateway, "the music server did not answer the search: " +
                                                        songs.error().message)};
  }
  // The lyrics of the page's songs are asked for together; each call has
  // its own deadline, and a song whose lyrics fail shows none.
  std::vector<std::future<bridge::RemoteResult<std::optional<std::string>>>> lyrics;
  for (const bridge::RemoteSong& song : songs.value()) {
    lyrics.push_back(
        std::async(std::launch::async, [this, &song] { return remote_.lyrics(song); }));
  }
  JsonObject results = JsonObject::array();
  for (std::size_t i = 0; i < songs.value().size(); ++i) {
    const bridge::RemoteSong& song = songs.value()[i];
    auto found = lyrics[i].get();
    std::optional<std::string> lrc = found.ok() ? std::move(found.value()) : std::nullopt;
    const std::string id = link_id_for_remote(song.id);
    const std::string cover = link_id_for_remote(song.cover_art.empty() ? song.id : song.cover_art);
    results.push_back(result_entry(id, song.title, song.artist, std::move(lrc), cover, base_url));
  }
  return SearchAnswer{200, results_body(std::move(results))};
}

}  // namespace sonvela::catalog
