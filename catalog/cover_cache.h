#pragma once
// Served covers kept in memory, a few megabytes at most, the least recently
// used dropped first. A cover is known by the file it comes from as that
// file is now (device, inode, size, change time), so an edited picture is
// prepared afresh. Requests for a cover that is being prepared wait for that
// work instead of repeating it, and covers are prepared one at a time: a
// large picture's decoding memory is taken once, however many ask for it.

#include "catalog/cover_image.h"

#include <sys/stat.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>

namespace sonvela::catalog {

inline constexpr std::size_t kCoverCacheBytes = 4 << 20;

class CoverCache {
 public:
  // Null when the source holds no picture that decodes.
  using Cover = std::shared_ptr<const ServedCover>;
  using Key = std::tuple<dev_t, ino_t, off_t, std::int64_t, std::int64_t, bool, int>;

  explicit CoverCache(std::size_t budget_bytes = kCoverCacheBytes) : budget_(budget_bytes) {}

  // `source`: the file as opened; `embedded`: whether the cover is in its
  // tag; `side`: the longest side it is prepared at.
  static Key key_for(const struct stat& source, bool embedded, int side = kCoverSide);

  // The cover for `key`, from memory or made by `prepare` (run once at a
  // time across the cache, and only by the first of concurrent askers).
  Cover get(const Key& key, const std::function<std::optional<ServedCover>()>& prepare);

  // The cover for `key` when it is known (and then fresh in the order of
  // use), without preparing anything; nullopt when it is not known.
  std::optional<Cover> find(const Key& key);

  std::size_t bytes_held() const;

 private:
  struct Entry {
    Key key;
    Cover cover;
    std::size_t cost = 0;
  };

  void insert_locked(const Key& key, Cover cover);

  const std::size_t budget_;
  mutable std::mutex lock_;
  std::condition_variable prepared_;
  std::list<Entry> entries_;  // most recently used first
  std::map<Key, std::list<Entry>::iterator> by_key_;
  std::set<Key> preparing_;
  std::size_t held_ = 0;
  std::mutex preparing_one_at_a_time_;
};

}  // namespace sonvela::catalog
