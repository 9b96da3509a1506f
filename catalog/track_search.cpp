#include "catalog/track_search.h"

#include "catalog/ranked_search.h"
#include "catalog/search_cache.h"

#include <limits>

namespace sonvela::catalog {

std::vector<std::uint32_t> find_tracks_by_name(const Library& library, std::string_view input) {
  RankedSearch search(library, input);
  return search.page(0, std::numeric_limits<std::size_t>::max());
}

std::vector<std::uint32_t> find_tracks_page(const Library& library, std::string_view input,
                                            std::size_t first, std::size_t count) {
  return library.search_cache().search(library, input)->page(first, count);
}

}  // namespace sonvela::catalog
