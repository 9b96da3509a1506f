#pragma once
// The index on disk: an SQLite database of song records keyed by path, so a
// restart serves at once and a rescan reads tags only of files that changed.
// Written in write-ahead-log mode, one transaction per batch, so a crash or a
// kill at any moment leaves a database that opens (at worst with the last
// batch missing, which the next scan reads again). A database that cannot be
// read, or that a newer program wrote, is set aside and started afresh.

#include "catalog/song_record.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sonvela::catalog {

class TrackStore {
 public:
  // Opens or creates the database at `path` (its folder is created). When an
  // existing file had to be replaced, `notice` says so in one line. nullptr
  // when no database can be had there at all.
  static std::unique_ptr<TrackStore> open(const std::string& path, std::string& notice);
  ~TrackStore();
  TrackStore(const TrackStore&) = delete;
  TrackStore& operator=(const TrackStore&) = delete;

  // Every record under any of `roots`, handed to `each` one at a time
  // (which may take its text); returns how many there were.
  std::size_t load(const std::vector<std::string>& roots,
                   const std::function<void(SongRecord&)>& each);
  // How many records the store holds (all roots).
  std::size_t count();
  // The record stored for `path`, or nullopt.
  std::optional<SongRecord> find(const std::string& path);
  // Paths of the records in `folder`, and in its sub-folders when `recursive`.
  std::vector<std::string> paths_in(const std::string& folder, bool recursive);

  // Writes `changed` and deletes `removed` in one transaction. False when the
  // disk refused (full, read-only): the store then keeps what it had.
  bool write(const std::vector<SongRecord>& changed, const std::vector<std::string>& removed);

  std::optional<std::string> setting(const std::string& name);
  bool set_setting(const std::string& name, const std::string& value);

  // The schema this program writes; a database with another one is replaced.
  static constexpr int kSchemaVersion = 2;

  // Finishes the call under way (at most one batch) and closes the
  // database; later calls find nothing and write nothing. Safe from any thread.
  void close();

 private:
  explicit TrackStore(sqlite3* db);
  bool prepare();

  void close_locked();

  std::mutex mutex_;  // one call at a time; close() may come from another thread
  sqlite3* db_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
};

// Where the index of `roots` lives: a file named for the set of folders in
// the user's cache folder ($XDG_CACHE_HOME, else ~/.cache) under sonvela/.
std::string default_store_path(const std::vector<std::string>& roots);

}  // namespace sonvela::catalog
