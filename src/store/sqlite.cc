/*
 * Wraps SQLite handles so that scope ends close connections and finalize statements, and turns
 * result codes into Status or Result values carrying the database's own message. A statement goes
 * through prepare, then its binds, then step until it returns false, with columns read only after
 * a step that returned true. Parameters count from 1 but columns from 0.
 */
#include "store/sqlite.h"

namespace tw {

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    // With the v2 close, a connection that still has unfinalized statements is released only when
    // the last of them is finalized.
    if (db_) sqlite3_close_v2(db_);
    db_ = o.db_;
    o.db_ = nullptr;
  }
  return *this;
}

Connection::~Connection() {
  if (db_) sqlite3_close_v2(db_);
}

std::string Connection::last_error() const { return db_ ? sqlite3_errmsg(db_) : "no database connection"; }

Status Connection::exec(const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  // The message is copied before it is freed; without one, the text comes from the result code.
  std::string text = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return fail(text);
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The explicit length means the view needs no terminating zero.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return fail(last_error());
  return Statement(db_, stmt);
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

std::string Statement::error() const { return sqlite3_errmsg(db_); }

Status Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's text may go away before step
  // runs.
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    return fail(error());
  return {};
}

Status Statement::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return fail(error());
  return {};
}

Status Statement::bind_opt(int index, std::optional<int64_t> value) {
  return value ? bind(index, *value) : bind_null(index);
}

Status Statement::bind_opt(int index, std::optional<std::string_view> value) {
  return value ? bind(index, *value) : bind_null(index);
}

Status Statement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) return fail(error());
  return {};
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(error());
}

std::optional<std::string> Statement::column_text(int index) const {
  if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::nullopt;
  // The text is fetched before its byte count, because the fetch may convert the value and change
  // its length.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::optional<int64_t> Statement::column_int(int index) const {
  if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(stmt_, index);
}

}  // namespace tw
