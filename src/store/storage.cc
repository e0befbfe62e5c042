#include "store/storage.h"

#include "common/time.h"

namespace tw {
namespace {

constexpr int kBusyTimeoutMs = 5000;
// Reading a log back costs about 2 ms per megabyte at every open; 64 pages are 256 KiB.
constexpr int kLongLogPages = 64;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS app_settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS tracked_files (
  path_key TEXT PRIMARY KEY,
  path TEXT NOT NULL,
  file_name TEXT NOT NULL,
  extension TEXT,
  language TEXT,
  source TEXT NOT NULL CHECK (source IN ('vellums', 'local')),
  size_bytes INTEGER,
  file_modified_app_at INTEGER,
  file_modified_disk_at INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_tracked_files_recent
  ON tracked_files (file_modified_app_at DESC, updated_at DESC);
CREATE INDEX IF NOT EXISTS idx_tracked_files_modified
  ON tracked_files (file_modified_disk_at DESC, updated_at DESC);
CREATE INDEX IF NOT EXISTS idx_tracked_files_recency
  ON tracked_files (COALESCE(file_modified_app_at, file_modified_disk_at, 0) DESC, file_name ASC, path_key ASC);
)sql";

constexpr const char* kInsertSettingKeep =
    "INSERT INTO app_settings (key, value, updated_at) VALUES (?1, ?2, ?3) ON CONFLICT(key) DO NOTHING";

Status run_setting_statement(Connection& conn, const char* sql, const std::string& key,
                             const std::string& value) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return fail(stmt.error());
  if (auto s = stmt->bind(1, key); !s) return s;
  if (auto s = stmt->bind(2, value); !s) return s;
  if (auto s = stmt->bind(3, now_unix_millis()); !s) return s;
  auto done = stmt->step();
  if (!done) return fail(done.error());
  return {};
}

// Without a checkpoint on close, the library's own checkpoint at 1,000 pages never empties the log: a
// connection that opens while no other is open rebuilds the log's index by reading the whole log and
// takes all of it as not yet copied, so the log only grew, every open read all of it and every commit
// past 1,000 pages copied all of it again. After a commit that leaves the log this long, it is copied
// and emptied, unless a reader still uses it or another connection writes: then a later commit does it.
int empty_long_log(void*, sqlite3* db, const char* name, int pages) {
  if (pages < kLongLogPages) return SQLITE_OK;
  sqlite3_busy_timeout(db, 0);  // never waits for the other connections
  (void)sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return SQLITE_OK;
}

}  // namespace

Result<Connection> open_connection(const std::filesystem::path& database_path) {
  sqlite3* raw = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(database_path.c_str(), &raw, flags, nullptr);
  Connection conn(raw);
  if (rc != SQLITE_OK) {
    std::string cause = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return fail("Failed to open SQLite database: " + cause);
  }
  sqlite3_extended_result_codes(raw, 1);
  if (sqlite3_busy_timeout(raw, kBusyTimeoutMs) != SQLITE_OK)
    return fail("Failed to open SQLite database: " + conn.last_error());
  // Every operation opens its own connection, so closing one is often closing the last: SQLite would
  // then checkpoint and delete the write-ahead log (four syncs per autosave). empty_long_log keeps the
  // log short instead.
  if (sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) != SQLITE_OK)
    return fail("Failed to open SQLite database: " + conn.last_error());
  sqlite3_wal_hook(raw, empty_long_log, nullptr);
  if (auto s = conn.exec("PRAGMA journal_mode = WAL"); !s) return fail("Failed to enable WAL mode: " + s.error().message);
  if (auto s = conn.exec("PRAGMA foreign_keys = ON"); !s)
    return fail("Failed to enable foreign keys: " + s.error().message);
  if (auto s = conn.exec("PRAGMA synchronous = NORMAL"); !s)
    return fail("Failed to tune SQLite synchronous mode: " + s.error().message);
  return conn;
}

Status apply_schema(Connection& conn) {
  if (auto s = conn.exec(kSchema); !s) return fail("Failed to run SQLite migrations: " + s.error().message);
  return {};
}

Status seed_default_settings(Connection& conn) {
  if (auto s = run_setting_statement(conn, kInsertSettingKeep, "default_line_ending", "lf"); !s)
    return fail("Failed to initialize default line ending: " + s.error().message);
  if (auto s = run_setting_statement(conn, kInsertSettingKeep, "default_encoding", "utf-8"); !s)
    return fail("Failed to initialize default encoding: " + s.error().message);
  return {};
}

Result<std::optional<std::string>> get_app_setting_value(const AppStorage& storage, const std::string& key) {
  auto conn = open_connection(storage.database_path);
  if (!conn) return fail(conn.error());
  return get_app_setting_value(*conn, key);
}

Result<std::optional<std::string>> get_app_setting_value(Connection& conn, const std::string& key) {
  auto stmt = conn.prepare("SELECT value FROM app_settings WHERE key = ?1");
  if (!stmt) return fail("Failed to read app setting: " + stmt.error().message);
  if (auto s = stmt->bind(1, key); !s) return fail("Failed to read app setting: " + s.error().message);
  auto row = stmt->step();
  if (!row) return fail("Failed to read app setting: " + row.error().message);
  if (!*row) return std::optional<std::string>();
  return stmt->column_text(0);
}

Status persist_app_setting(const AppStorage& storage, const std::string& key,
                           const std::optional<std::string>& value) {
  auto conn = open_connection(storage.database_path);
  if (!conn) return fail(conn.error());
  if (value) {
    auto s = run_setting_statement(*conn,
                                   "INSERT INTO app_settings (key, value, updated_at) VALUES (?1, ?2, ?3) "
                                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value, "
                                   "updated_at = excluded.updated_at",
                                   key, *value);
    if (!s) return fail("Failed to write app setting: " + s.error().message);
    return {};
  }
  auto stmt = conn->prepare("DELETE FROM app_settings WHERE key = ?1");
  if (!stmt) return fail("Failed to delete app setting: " + stmt.error().message);
  if (auto s = stmt->bind(1, key); !s) return fail("Failed to delete app setting: " + s.error().message);
  if (auto done = stmt->step(); !done) return fail("Failed to delete app setting: " + done.error().message);
  return {};
}

Result<std::map<std::string, std::string>> load_all_app_settings(const AppStorage& storage) {
  auto conn = open_connection(storage.database_path);
  if (!conn) return fail(conn.error());
  auto stmt = conn->prepare("SELECT key, value FROM app_settings");
  if (!stmt) return fail("Failed to prepare all settings query: " + stmt.error().message);
  std::map<std::string, std::string> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail("Failed to parse setting row: " + row.error().message);
    if (!*row) break;
    auto key = stmt->column_text(0);
    auto value = stmt->column_text(1);
    if (!key || !value) return fail("Failed to parse setting row: unexpected null column");
    out.emplace(std::move(*key), std::move(*value));
  }
  return out;
}

}  // namespace tw
