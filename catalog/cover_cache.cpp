#include "catalog/cover_cache.h"

namespace sonvela::catalog {
namespace {

// What an entry costs beyond its picture: list and map nodes, the key.
constexpr std::size_t kEntryOverheadBytes = 256;

}  // namespace

CoverCache::Key CoverCache::key_for(const struct stat& source, bool embedded, int side) {
  return Key{
      source.st_dev, source.st_ino, source.st_size, source.st_ctim.tv_sec, source.st_ctim.tv_nsec,
      embedded,      side};
}

CoverCache::Cover CoverCache::get(const Key& key,
                                  const std::function<std::optional<ServedCover>()>& prepare) {
  std::unique_lock lock(lock_);
  for (;;) {
    if (const auto found = by_key_.find(key); found != by_key_.end()) {
      entries_.splice(entries_.begin(), entries_, found->second);
      return found->second->cover;
    }
    if (!preparing_.contains(key)) break;
    prepared_.wait(lock);
  }
  preparing_.insert(key);
  lock.unlock();

  Cover cover;
  {
    const std::lock_guard one_at_a_time(preparing_one_at_a_time_);
    if (auto made = prepare()) cover = std::make_shared<const ServedCover>(std::move(*made));
  }

  lock.lock();
  preparing_.erase(key);
  insert_locked(key, cover);
  prepared_.notify_all();
  return cover;
}

void CoverCache::insert_locked(const Key& key, Cover cover) {
  const std::size_t cost = kEntryOverheadBytes + (cover ? cover->bytes.size() : 0);
  if (cost > budget_) return;
  entries_.push_front(Entry{key, std::move(cover), cost});
  by_key_[key] = entries_.begin();
  held_ += cost;
  while (held_ > budget_) {
    const Entry& last = entries_.back();
    held_ -= last.cost;
    by_key_.erase(last.key);
    entries_.pop_back();
  }
}

std::optional<CoverCache::Cover> CoverCache::find(const Key& key) {
  const std::lock_guard guard(lock_);
  const auto found = by_key_.find(key);
  if (found == by_key_.end()) return std::nullopt;
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->cover;
}

std::size_t CoverCache::bytes_held() const {
  const std::lock_guard guard(lock_);
  return held_;
}

}  // namespace sonvela::catalog
