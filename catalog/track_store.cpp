#include "catalog/track_store.h"

#include "catalog/track_id.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

namespace sonvela::catalog {
namespace {

// Another connection (a second catalog over the same folders) may hold the
// write lock for a moment.
constexpr int kBusyTimeoutMs = 2000;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS songs ("
    " path TEXT PRIMARY KEY, root TEXT NOT NULL, folder TEXT NOT NULL, file_name TEXT NOT NULL,"
    " size INTEGER NOT NULL, modified_ns INTEGER NOT NULL, skipped INTEGER NOT NULL,"
    " title TEXT NOT NULL, singer TEXT NOT NULL, album TEXT NOT NULL, format INTEGER NOT NULL,"
    " embedded_lyrics INTEGER NOT NULL, embedded_picture INTEGER NOT NULL,"
    " lyrics_file TEXT NOT NULL, cover_file TEXT NOT NULL, search_key TEXT NOT NULL,"
    " album_artist TEXT NOT NULL, genre TEXT NOT NULL, duration INTEGER NOT NULL,"
    " bitrate INTEGER NOT NULL, year INTEGER NOT NULL, track_number INTEGER NOT NULL,"
    " disc_number INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS songs_by_folder ON songs(folder);"
    "CREATE TABLE IF NOT EXISTS settings (name TEXT PRIMARY KEY, value TEXT NOT NULL);";

constexpr const char* kColumns =
    "root, folder, file_name, size, modified_ns, skipped, title, singer, album, format,"
    " embedded_lyrics, embedded_picture, lyrics_file, cover_file, search_key, album_artist, genre,"
    " duration, bitrate, year, track_number, disc_number";

const std::string kSchemaVersionPragma =
    "PRAGMA user_version=" + std::to_string(TrackStore::kSchemaVersion);

std::string column_text(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text == nullptr
             ? std::string()
             : std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

std::uint16_t small_number(sqlite3_stmt* row, int column) {
  return static_cast<std::uint16_t>(std::clamp(sqlite3_column_int(row, column), 0, 65535));
}

SongRecord record_from_row(sqlite3_stmt* row) {
  SongRecord record;
  record.root = column_text(row, 0);
  record.folder = column_text(row, 1);
  record.file_name = column_text(row, 2);
  record.size = sqlite3_column_int64(row, 3);
  record.modified_ns = sqlite3_column_int64(row, 4);
  record.skipped = static_cast<SkipReason>(std::clamp(sqlite3_column_int(row, 5), 0, 3));
  record.title = column_text(row, 6);
  record.singer = column_text(row, 7);
  record.album = column_text(row, 8);
  record.format = static_cast<AudioFormat>(std::clamp(sqlite3_column_int(row, 9), 0, 5));
  record.embedded_lyrics = sqlite3_column_int(row, 10) != 0;
  record.embedded_picture = sqlite3_column_int(row, 11) != 0;
  record.lyrics_file = column_text(row, 12);
  record.cover_file = column_text(row, 13);
  record.search_key = column_text(row, 14);
  record.details.album_artist = column_text(row, 15);
  record.details.genre = column_text(row, 16);
  record.details.duration_seconds = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
      sqlite3_column_int64(row, 17), 0, std::numeric_limits<std::uint32_t>::max()));
  record.details.bitrate_kbps = small_number(row, 18);
  record.details.year = small_number(row, 19);
  record.details.track_number = small_number(row, 20);
  record.details.disc_number = small_number(row, 21);
  return record;
}

void bind_text(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

bool execute(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void remove_database_files(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

// Opens `path` and checks that it is a database this program can use:
// "" when it is, else why not.
std::string try_open(const std::string& path, sqlite3*& db) {
  db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    return "it could not be opened";
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_stmt* statement = nullptr;
  int version = -1;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    version = sqlite3_column_int(statement, 0);
  }
  sqlite3_finalize(statement);
  if (version < 0) return "it is damaged or not a database";
  if (version > TrackStore::kSchemaVersion) return "a newer version of sonvela-catalog wrote it";
  // 0 is a new, empty database; an older layout lacks columns this one reads.
  if (version != 0 && version < TrackStore::kSchemaVersion) {
    return "an older version of sonvela-catalog wrote it";
  }
  // Write-ahead logging: readers never wait for the scanner, and a torn
  // write is rolled back at the next open.
  if (!execute(db, "PRAGMA journal_mode=WAL") || !execute(db, "PRAGMA synchronous=NORMAL") ||
      !execute(db, kSchema) || !execute(db, kSchemaVersionPragma.c_str())) {
    return "it is damaged or not a database";
  }
  return {};
}

}  // namespace

std::unique_ptr<TrackStore> TrackStore::open(const std::string& path, std::string& notice) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  sqlite3* db = nullptr;
  const std::string problem = try_open(path, db);
  if (!problem.empty()) {
    sqlite3_close(db);
    notice = "sonvela-catalog: the index " + path + " was started afresh (" + problem + ")";
    remove_database_files(path);
    if (!try_open(path, db).empty()) {
      sqlite3_close(db);
      return nullptr;
    }
  }
  std::unique_ptr<TrackStore> store(new TrackStore(db));
  if (!store->prepare()) return nullptr;
  return store;
}

TrackStore::TrackStore(sqlite3* db) : db_(db) {}

TrackStore::~TrackStore() { close(); }

void TrackStore::close() {
  std::lock_guard lock(mutex_);
  close_locked();
}

void TrackStore::close_locked() {
  sqlite3_finalize(find_);
  sqlite3_finalize(upsert_);
  sqlite3_finalize(remove_);
  find_ = upsert_ = remove_ = nullptr;
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

bool TrackStore::prepare() {
  const std::string find = std::string("SELECT ") + kColumns + " FROM songs WHERE path = ?";
  const std::string upsert =
      std::string("INSERT OR REPLACE INTO songs (path, ") + kColumns +
      ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  return sqlite3_prepare_v2(db_, find.c_str(), -1, &find_, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db_, upsert.c_str(), -1, &upsert_, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db_, "DELETE FROM songs WHERE path = ?", -1, &remove_, nullptr) ==
             SQLITE_OK;
}

std::size_t TrackStore::count() {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return 0;
  sqlite3_stmt* statement = nullptr;
  std::size_t rows = 0;
  if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM songs", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    rows = static_cast<std::size_t>(sqlite3_column_int64(statement, 0));
  }
  sqlite3_finalize(statement);
  return rows;
}

std::size_t TrackStore::load(const std::vector<std::string>& roots,
                             const std::function<void(SongRecord&)>& each) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return 0;
  sqlite3_stmt* statement = nullptr;
  const std::string sql = std::string("SELECT ") + kColumns + " FROM songs WHERE root = ?";
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return 0;
  std::size_t rows = 0;
  for (const std::string& root : roots) {
    sqlite3_reset(statement);
    bind_text(statement, 1, root);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      SongRecord record = record_from_row(statement);
      each(record);
      ++rows;
    }
  }
  sqlite3_finalize(statement);
  return rows;
}

std::optional<SongRecord> TrackStore::find(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return std::nullopt;
  sqlite3_reset(find_);
  bind_text(find_, 1, path);
  if (sqlite3_step(find_) != SQLITE_ROW) return std::nullopt;
  SongRecord record = record_from_row(find_);
  sqlite3_reset(find_);
  return record;
}

std::vector<std::string> TrackStore::paths_in(const std::string& folder, bool recursive) {
  std::vector<std::string> paths;
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return paths;
  sqlite3_stmt* statement = nullptr;
  // Sub-folders are the folders that begin with "folder/": between "folder/" and "folder0".
  const char* sql = recursive ? "SELECT path FROM songs WHERE folder = ?1 OR (folder >= ?1 || '/' "
                                "AND folder < ?1 || '0')"
                              : "SELECT path FROM songs WHERE folder = ?1";
  if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) return paths;
  bind_text(statement, 1, folder);
  while (sqlite3_step(statement) == SQLITE_ROW) paths.push_back(column_text(statement, 0));
  sqlite3_finalize(statement);
  return paths;
}

bool TrackStore::write(const std::vector<SongRecord>& changed,
                       const std::vector<std::string>& removed) {
  if (changed.empty() && removed.empty()) return true;
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return false;
  if (!execute(db_, "BEGIN IMMEDIATE")) return false;
  bool ok = true;
  for (const SongRecord& record : changed) {
    sqlite3_reset(upsert_);
    bind_text(upsert_, 1, record.path());
    bind_text(upsert_, 2, record.root);
    bind_text(upsert_, 3, record.folder);
    bind_text(upsert_, 4, record.file_name);
    sqlite3_bind_int64(upsert_, 5, record.size);
    sqlite3_bind_int64(upsert_, 6, record.modified_ns);
    sqlite3_bind_int(upsert_, 7, static_cast<int>(record.skipped));
    bind_text(upsert_, 8, record.title);
    bind_text(upsert_, 9, record.singer);
    bind_text(upsert_, 10, record.album);
    sqlite3_bind_int(upsert_, 11, static_cast<int>(record.format));
    sqlite3_bind_int(upsert_, 12, record.embedded_lyrics ? 1 : 0);
    sqlite3_bind_int(upsert_, 13, record.embedded_picture ? 1 : 0);
    bind_text(upsert_, 14, record.lyrics_file);
    bind_text(upsert_, 15, record.cover_file);
    bind_text(upsert_, 16, record.search_key);
    bind_text(upsert_, 17, record.details.album_artist);
    bind_text(upsert_, 18, record.details.genre);
    sqlite3_bind_int64(upsert_, 19, record.details.duration_seconds);
    sqlite3_bind_int(upsert_, 20, record.details.bitrate_kbps);
    sqlite3_bind_int(upsert_, 21, record.details.year);
    sqlite3_bind_int(upsert_, 22, record.details.track_number);
    sqlite3_bind_int(upsert_, 23, record.details.disc_number);
    if (sqlite3_step(upsert_) != SQLITE_DONE) {
      ok = false;
      break;
    }
  }
  for (const std::string& path : removed) {
    if (!ok) break;
    sqlite3_reset(remove_);
    bind_text(remove_, 1, path);
    ok = sqlite3_step(remove_) == SQLITE_DONE;
  }
  sqlite3_reset(upsert_);
  sqlite3_reset(remove_);
  if (ok && execute(db_, "COMMIT")) return true;
  execute(db_, "ROLLBACK");
  return false;
}

std::optional<std::string> TrackStore::setting(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return std::nullopt;
  sqlite3_stmt* statement = nullptr;
  std::optional<std::string> value;
  if (sqlite3_prepare_v2(db_, "SELECT value FROM settings WHERE name = ?", -1, &statement,
                         nullptr) == SQLITE_OK) {
    bind_text(statement, 1, name);
    if (sqlite3_step(statement) == SQLITE_ROW) value = column_text(statement, 0);
  }
  sqlite3_finalize(statement);
  return value;
}

bool TrackStore::set_setting(const std::string& name, const std::string& value) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return false;
  sqlite3_stmt* statement = nullptr;
  bool ok = false;
  if (sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO settings (name, value) VALUES (?, ?)", -1,
                         &statement, nullptr) == SQLITE_OK) {
    bind_text(statement, 1, name);
    bind_text(statement, 2, value);
    ok = sqlite3_step(statement) == SQLITE_DONE;
  }
  sqlite3_finalize(statement);
  return ok;
}

std::string default_store_path(const std::vector<std::string>& roots) {
  std::string folders;
  std::vector<std::string> sorted = roots;
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& root : sorted) folders += root + '\n';
  std::string cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    cache = std::string(home) + "/.cache";
  } else {
    cache = "/tmp";
  }
  return cache + "/sonvela/catalog-" + format_track_id(track_id_for_path(folders)) + ".sqlite";
}

}  // namespace sonvela::catalog
