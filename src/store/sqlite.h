// A thin owner of SQLite connections and statements: one connection per operation, closed at its end.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tw {

class Statement;

class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}
  Connection(Connection&& o) noexcept : db_(o.db_) { o.db_ = nullptr; }
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  sqlite3* get() const { return db_; }
  std::string last_error() const;

  // Runs a batch of statements without results; the error is the database's message.
  Status exec(const char* sql);
  Result<Statement> prepare(std::string_view sql);

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(Statement&& o) noexcept : db_(o.db_), stmt_(o.stmt_) { o.stmt_ = nullptr; }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  // Numbered parameters, from 1.
  Status bind(int index, std::string_view text);
  Status bind(int index, int64_t value);
  Status bind_opt(int index, std::optional<int64_t> value);
  Status bind_opt(int index, std::optional<std::string_view> value);
  Status bind_null(int index);

  // One step: true when a row is ready, false when done.
  Result<bool> step();

  std::optional<std::string> column_text(int index) const;
  std::optional<int64_t> column_int(int index) const;

 private:
  std::string error() const;
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

}  // namespace tw
