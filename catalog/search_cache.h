#pragma once
// The last few searches of one library, kept so that the next page of a
// search continues where its previous page stopped instead of starting over.

#include "catalog/ranked_search.h"

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace sonvela::catalog {

class SearchCache {
 public:
  static constexpr std::size_t kSearchesKept = 64;

  // The search for `input` in `library` (the library that owns this cache),
  // shared with earlier requests for the same words.
  std::shared_ptr<RankedSearch> search(const Library& library, std::string_view input);

 private:
  std::mutex mutex_;
  std::list<std::shared_ptr<RankedSearch>> recent_;  // most recent first
};

}  // namespace sonvela::catalog
