#include "catalog/search_cache.h"

namespace sonvela::catalog {

std::shared_ptr<RankedSearch> SearchCache::search(const Library& library, std::string_view input) {
  // Folding and planning happen outside the lock; a search already kept for
  // the same words wins.
  auto fresh = std::make_shared<RankedSearch>(library, input);
  std::lock_guard lock(mutex_);
  for (auto it = recent_.begin(); it != recent_.end(); ++it) {
    if ((*it)->phrase() == fresh->phrase()) {
      recent_.splice(recent_.begin(), recent_, it);
      return recent_.front();
    }
  }
  recent_.push_front(fresh);
  if (recent_.size() > kSearchesKept) recent_.pop_back();
  return fresh;
}

}  // namespace sonvela::catalog
