#include "catalog/remote_catalog.h"

#include "catalog/catalog_log.h"
#include "catalog/search_request.h"

#include <future>
#include <limits>
#include <vector>

namespace sonvela::catalog {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr int kBadGateway = 502;

int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

}  // namespace

std::string link_id_for_remote(std::string_view id) {
  std::string segment;
  segment.reserve(id.size() * 2);
  for (const char ch : id) {
    const auto byte = static_cast<unsigned char>(ch);
    segment += kHexDigits[byte >> 4];
    segment += kHexDigits[byte & 15];
  }
  return segment;
}

std::optional<std::string> remote_id_from_link(std::string_view segment) {
  if (segment.empty() || segment.size() % 2 != 0 || segment.size() > kMaxRemoteIdBytes * 2) {
    return std::nullopt;
  }
  std::string id;
  for (std::size_t i = 0; i < segment.size(); i += 2) {
    const int high = hex_value(segment[i]);
    const int low = hex_value(segment[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    id += static_cast<char>(high * 16 + low);
  }
  return id;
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
