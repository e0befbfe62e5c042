// The application database: settings and tracked files in one SQLite file. Every operation opens its
// own connection and closes it before returning; there is no long-lived connection.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/result.h"
#include "store/sqlite.h"

namespace tw {

// The shared object that names the database file; nothing else.
struct AppStorage {
  std::filesystem::path database_path;
};

inline constexpr const char* kDatabaseFileName = "tarnwick.sqlite3";

// Opens read-write (creating the file), 5,000 ms busy timeout, then WAL, foreign keys and NORMAL
// synchronous mode on every connection.
Result<Connection> open_connection(const std::filesystem::path& database_path);

// The schema batch, run at every start; existing tables and rows are left as they are.
Status apply_schema(Connection& conn);

// Seeds "default_line_ending" = "lf" and "default_encoding" = "utf-8" without overwriting.
Status seed_default_settings(Connection& conn);

Result<std::optional<std::string>> get_app_setting_value(const AppStorage& storage, const std::string& key);
// The same read on the caller's connection.
Result<std::optional<std::string>> get_app_setting_value(Connection& conn, const std::string& key);
// With a value: insert or replace it; with none: delete the row (deleting a missing row succeeds).
Status persist_app_setting(const AppStorage& storage, const std::string& key,
                           const std::optional<std::string>& value);
Result<std::map<std::string, std::string>> load_all_app_settings(const AppStorage& storage);

}  // namespace tw
