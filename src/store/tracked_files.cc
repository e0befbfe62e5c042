/*
 * Keeps the tracked_files table in step with files on disk and reads it back as rows. Writers that
 * take a path derive its snapshot, language and time first and open a connection only then, while
 * the sync functions work on the caller's connection with values already prepared. Writes go
 * through run, which binds the parameters in order and reports how many rows changed; list reads
 * go through collect, which turns each result row into a value. The SQL texts differ mainly in
 * which stored columns survive a conflict, and that choice sets how a file ranks among the recent
 * ones.
 */
#include "store/tracked_files.h"

#include <initializer_list>
#include <variant>

#include "common/time.h"

namespace tw {
namespace fs = std::filesystem;

namespace {

// ?10 fills both created_at and updated_at, so a new row starts with the two equal. The trailing
// space lets a conflict clause be appended directly.
constexpr const char* kTrackInsert =
    "INSERT INTO tracked_files (path_key, path, file_name, extension, source, size_bytes, file_modified_disk_at, "
    "file_modified_app_at, language, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10) ";

// An existing row is left untouched and counts as zero changes, which is how track_file_if_absent
// tells the cases apart.
constexpr const char* kTrackIfAbsent = "ON CONFLICT(path_key) DO NOTHING";

// created_at is left out, so a row keeps its first time through later saves. file_modified_app_at
// is overwritten, which moves the file up the recent list.
constexpr const char* kTrackUpsert =
    "ON CONFLICT(path_key) DO UPDATE SET path = excluded.path, file_name = excluded.file_name, "
    "extension = excluded.extension, source = excluded.source, size_bytes = excluded.size_bytes, "
    "file_modified_disk_at = excluded.file_modified_disk_at, file_modified_app_at = excluded.file_modified_app_at, "
    "language = COALESCE(excluded.language, tracked_files.language), updated_at = excluded.updated_at";

// ?1 is the old key, used only to find the row, and ?2 the new one. source, created_at and
// file_modified_app_at are not set, so a renamed file keeps its origin and its app time.
constexpr const char* kRenameUpdate =
    "UPDATE tracked_files SET path_key = ?2, path = ?3, file_name = ?4, extension = ?5, size_bytes = ?6, "
    "file_modified_disk_at = ?7, language = ?8, updated_at = ?9 WHERE path_key = ?1";

// file_modified_app_at is not listed and so starts as NULL: until the app time is set, the file
// ranks by its disk time.
constexpr const char* kVellumInsert =
    "INSERT INTO tracked_files (path_key, path, file_name, extension, source, size_bytes, file_modified_disk_at, "
    "language, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'vellums', ?5, ?6, ?7, ?8, ?8)";

// Leaves file_modified_app_at and created_at alone, so a sync pass never makes a file look as if
// it had been saved in the app. The leading space separates it from the closing bracket of
// kVellumInsert.
constexpr const char* kVellumSyncConflict =
    " ON CONFLICT(path_key) DO UPDATE SET path = excluded.path, file_name = excluded.file_name, "
    "extension = excluded.extension, source = 'vellums', size_bytes = excluded.size_bytes, "
    "file_modified_disk_at = excluded.file_modified_disk_at, "
    "language = COALESCE(excluded.language, tracked_files.language), updated_at = excluded.updated_at";

// The key stays as it is; a NULL ?8 keeps the stored language.
constexpr const char* kRefresh =
    "UPDATE tracked_files SET path = ?2, file_name = ?3, extension = ?4, source = ?5, size_bytes = ?6, "
    "file_modified_disk_at = ?7, language = COALESCE(?8, language), updated_at = ?9 WHERE path_key = ?1";

// read_row picks these columns by position, so a change to the order or number here must be made
// there and in for_each_keyed_tracked_file too.
constexpr const char* kColumns =
    "SELECT path, file_name, extension, language, source, size_bytes, file_modified_app_at, file_modified_disk_at, "
    "updated_at FROM tracked_files ";

// A statement parameter: NULL, text or integer.
using Param = std::variant<std::monostate, std::string_view, int64_t>;

// The parameter only views the string, so the optional must outlive the call that binds it; a
// temporary passed within the same call expression does.
Param opt(const std::optional<std::string>& v) { return v ? Param(std::string_view(*v)) : Param(); }
Param opt(const std::optional<int64_t>& v) { return v ? Param(*v) : Param(); }

Status bind_params(Statement& stmt, std::initializer_list<Param> params) {
  int index = 1;
  for (const auto& p : params) {
    Status s = std::visit(
        [&](const auto& v) -> Status {
          using V = std::decay_t<decltype(v)>;
          // An empty optional arrives as monostate and is stored as NULL, not as an empty string
          // or zero.
          if constexpr (std::is_same_v<V, std::monostate>) return stmt.bind_null(index);
          else return stmt.bind(index, v);
        },
        p);
    // Stops at the first failed bind, before the statement has run.
    if (!s) return s;
    ++index;
  }
  return {};
}

// Runs one writing statement; the changed-row count on success, `prefix` + the cause on failure.
Result<int> run(Connection& conn, const std::string& sql, std::initializer_list<Param> params,
                const std::string& prefix) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return fail(prefix + stmt.error().message);
  if (auto s = bind_params(*stmt, params); !s) return fail(prefix + s.error().message);
  // One step is enough, since none of the writing statements returns rows.
  if (auto done = stmt->step(); !done) return fail(prefix + done.error().message);
  // The count belongs to the latest write on this connection, so it is read before anything else
  // can run there.
  return sqlite3_changes(conn.get());
}

// Expects the nine columns of kColumns at positions 0 to 8. Extension, size and the two file times
// may be NULL and stay empty optionals; a NULL in any other column is an error, including
// language, which the schema itself lets be NULL.
Result<TrackedFile> read_row(const Statement& stmt) {
  TrackedFile row;
  auto path = stmt.column_text(0), name = stmt.column_text(1), language = stmt.column_text(3),
       source = stmt.column_text(4);
  auto updated = stmt.column_int(8);
  if (!path || !name || !source || !updated) return fail("a required column is NULL");
  if (!language) return fail("the row has no language");
  row.path = std::move(*path);
  row.file_name = std::move(*name);
  row.extension = stmt.column_text(2);
  row.language = std::move(*language);
  row.source = std::move(*source);
  row.size_bytes = stmt.column_int(5);
  row.file_modified_app_at = stmt.column_int(6);
  row.file_modified_disk_at = stmt.column_int(7);
  row.updated_at = *updated;
  return row;
}

// Prefixes for the error text: execute covers binding the parameters, while parse covers both a
// failing step and a row that cannot be read.
struct QueryMessages {
  const char* prepare;
  const char* execute;
  const char* parse;
};

// Runs a query and collects each row through `read`, with one message prefix per stage.
template <class Row>
Result<std::vector<Row>> collect(Connection& conn, const std::string& sql, std::initializer_list<Param> params,
                                 const QueryMessages& messages, Result<Row> (*read)(const Statement&)) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return fail(messages.prepare + stmt.error().message);
  if (auto s = bind_params(*stmt, params); !s) return fail(messages.execute + s.error().message);
  std::vector<Row> rows;
  for (;;) {
    auto more = stmt->step();
    if (!more) return fail(messages.parse + more.error().message);
    // The only successful exit; an error at any row drops the rows gathered so far, so callers
    // never get a partial list.
    if (!*more) return rows;
    auto row = read(*stmt);
    if (!row) return fail(messages.parse + row.error().message);
    rows.push_back(std::move(*row));
  }
}

using PathPair = std::pair<std::string, std::string>;

Result<PathPair> read_path_pair(const Statement& stmt) {
  auto key = stmt.column_text(0), path = stmt.column_text(1);
  if (!key || !path) return fail("a required column is NULL");
  return PathPair{std::move(*key), std::move(*path)};
}

// What every writer derives from its path before touching the database: snapshot, language, one time.
struct WriteInputs {
  TrackedFileSnapshot snapshot;
  std::string language;
  // Unix milliseconds, taken once so that all time columns of one write agree.
  int64_t now;
};

Result<WriteInputs> write_inputs(const fs::path& path) {
  auto snapshot = build_tracked_file(path);
  if (!snapshot) return fail(snapshot.error());
  std::string language = language_for_file_name(path);
  return WriteInputs{std::move(*snapshot), std::move(language), now_unix_millis()};
}

// The shared body of the opened and saved cases, which differ only in the conflict clause and the
// error prefix. The snapshot is taken before the database is opened, so a file that cannot be read
// costs no connection.
Result<int> write_opened_or_saved(const AppStorage& storage, const fs::path& path, bool is_local,
                                  const char* conflict, const std::string& prefix) {
  auto in = write_inputs(path);
  if (!in) return fail(in.error());
  auto conn = open_connection(storage.database_path);
  if (!conn) return fail(conn.error());
  const auto& s = in->snapshot;
  // The time goes in as both ?8 and ?10: with now = 1000, a new row has app, created and updated
  // times of 1000.
  return run(*conn, std::string(kTrackInsert) + conflict,
             {s.path_key, s.path, s.file_name, opt(s.extension),
              document_source_name(is_local ? DocumentSource::kLocal : DocumentSource::kVellums), opt(s.size_bytes),
              opt(s.file_modified_disk_at), in->now, in->language, in->now},
             prefix);
}

}  // namespace

// Accepts exactly the two spellings that the table's CHECK constraint allows, and fails on others
// instead of falling back to one of them.
Result<DocumentSource> parse_tracked_source(const std::string& text) {
  if (text == "vellums") return DocumentSource::kVellums;
  if (text == "local") return DocumentSource::kLocal;
  return fail("Tracked file has an invalid source classification.");
}

Result<bool> track_file_if_absent(const AppStorage& storage, const fs::path& path, bool is_local) {
  auto changed = write_opened_or_saved(storage, path, is_local, kTrackIfAbsent, "Failed to track opened file: ");
  if (!changed) return fail(changed.error());
  // 1 means this call added the row; 0 means the file was already tracked and nothing about it
  // changed, not even its times.
  return *changed == 1;
}

Status upsert_tracked_file(const AppStorage& storage, const fs::path& path, bool is_local) {
  auto changed = write_opened_or_saved(storage, path, is_local, kTrackUpsert, "Failed to upsert tracked file: ");
  if (!changed) return fail(changed.error());
  return {};
}

// Both paths are resolved before the database is opened, so a failure there leaves the old row as
// it was. The row is then moved to its new key in place, which keeps the columns that an insert
// would reset.
Status update_renamed_tracked_file(const AppStorage& storage, const fs::path& old_path, const fs::path& new_path) {
  auto old_key = tracked_path_key(old_path);
  if (!old_key) return fail(old_key.error());
  auto in = write_inputs(new_path);
  if (!in) return fail(in.error());
  auto conn = open_connection(storage.database_path);
  if (!conn) return fail(conn.error());
  const auto& s = in->snapshot;
  auto updated = run(*conn, kRenameUpdate,
                     {*old_key, s.path_key, s.path, s.file_name, opt(s.extension), opt(s.size_bytes),
                      opt(s.file_modified_disk_at), in->language, in->now},
                     "Failed to update renamed file row: ");
  if (!updated) return fail(updated.error());
  // Zero changed rows means the old path was not tracked, so the new one is inserted as a vellum,
  // with no app time.
  if (*updated > 0) return {};
  auto inserted = run(*conn, kVellumInsert,
                      {s.path_key, s.path, s.file_name, opt(s.extension), opt(s.size_bytes),
                       opt(s.file_modified_disk_at), in->language, in->now},
                      "Failed to insert renamed file row: ");
  if (!inserted) return fail(inserted.error());
  return {};
}

// Adds a vellum or brings its row up to date. Unlike upsert_tracked_file it leaves an existing app
// time alone: a row with app time 500 that is synced at 900 gets updated_at 900 but still ranks by
// 500.
Status upsert_vellum_for_sync(Connection& conn, const TrackedFileSnapshot& s, const std::string& language,
                              int64_t now) {
  auto r = run(conn, std::string(kVellumInsert) + kVellumSyncConflict,
               {s.path_key, s.path, s.file_name, opt(s.extension), opt(s.size_bytes), opt(s.file_modified_disk_at),
                language, now},
               "Failed to upsert vellums file for sync: ");
  if (!r) return fail(r.error());
  return {};
}

// Updates only a row that exists: a key that is not in the table changes nothing and still
// succeeds, so a row deleted in the meantime is not brought back. Passing no language keeps the
// stored one.
Status refresh_tracked_file(Connection& conn, const TrackedFileSnapshot& s, DocumentSource source,
                            const std::optional<std::string>& language, int64_t now) {
  auto r = run(conn, kRefresh,
               {s.path_key, s.path, s.file_name, opt(s.extension), document_source_name(source), opt(s.size_bytes),
                opt(s.file_modified_disk_at), opt(language), now},
               "Failed to refresh tracked file: ");
  if (!r) return fail(r.error());
  return {};
}

Status delete_tracked_file(const AppStorage& storage, const fs::path& path) {
  // Checked here so that a path without a key fails before a connection is opened; the overload
  // derives the key again for its own use.
  auto key = tracked_path_key(path);
  if (!key) return fail(key.error());
  auto conn = open_connection(storage.database_path);
  if (!conn) return fail(conn.error());
  return delete_tracked_file(*conn, path);
}

Status delete_tracked_file(Connection& conn, const fs::path& path) {
  auto key = tracked_path_key(path);
  if (!key) return fail(key.error());
  auto r = run(conn, "DELETE FROM tracked_files WHERE path_key = ?1", {*key}, "Failed to delete tracked file: ");
  // The changed-row count is not looked at, so deleting an untracked file succeeds.
  if (!r) return fail(r.error());
  return {};
}

Result<std::optional<TrackedFile>> get_tracked_file(const AppStorage& storage, const fs::path& path) {
  auto key = tracked_path_key(path);
  if (!key) return fail(key.error());
  auto conn = open_connection(storage.database_path);
  if (!conn) return fail(conn.error());
  constexpr const char* kPrefix = "Failed to read tracked file: ";
  auto rows = collect(*conn, std::string(kColumns) + "WHERE path_key = ?1", {*key}, {kPrefix, kPrefix, kPrefix},
                      read_row);
  if (!rows) return fail(rows.error());
  // path_key is the primary key, so there is at most one row. An untracked file gives an empty
  // optional, which callers must tell apart from a failure.
  if (rows->empty()) return std::optional<TrackedFile>();
  return std::optional<TrackedFile>(std::move(rows->front()));
}

Result<std::vector<TrackedFile>> list_tracked_files(const AppStorage& storage) {
  auto conn = open_connection(storage.database_path);
  if (!conn) return fail(conn.error());
  // Sorted by the last write to the row, which a refresh also moves; list_recent_tracked_files
  // sorts by the file's own times instead.
  return collect(*conn, std::string(kColumns) + "ORDER BY updated_at DESC", {},
                 {"Failed to prepare tracked files query: ", "Failed to execute tracked files query: ",
                  "Failed to parse tracked file row: "},
                 read_row);
}

// Streams the table, newest row write first, without building a list. visit runs while the SELECT
// is still open on conn, and when a later row fails, the earlier ones have already been handed
// over.
Status for_each_keyed_tracked_file(Connection& conn,
                                   const std::function<void(std::string&& path_key, TrackedFile&& row)>& visit) {
  auto stmt = conn.prepare(
      "SELECT path, file_name, extension, language, source, size_bytes, file_modified_app_at, "
      "file_modified_disk_at, updated_at, path_key FROM tracked_files ORDER BY updated_at DESC");
  if (!stmt) return fail("Failed to prepare tracked files query: " + stmt.error().message);
  for (;;) {
    auto more = stmt->step();
    if (!more) return fail("Failed to parse tracked file row: " + more.error().message);
    if (!*more) return {};
    auto row = read_row(*stmt);
    // The key is selected after the nine columns read_row expects, hence position 9.
    auto key = stmt->column_text(9);
    if (!row || !key) return fail("Failed to parse tracked file row: " + (row ? "a required column is NULL" : row.error().message));
    visit(std::move(*key), std::move(*row));
  }
}

// Ranks by app time, then by disk time when there is none, then as 0. With A at app 900 and disk
// 100, B at disk 950 only, and C without times, the order is B, A, C. Name and key break ties, so
// equal times list the same way on each call. The ORDER BY repeats the terms of
// idx_tracked_files_recency, which lets SQLite read rows in index order and stop at the limit. A
// negative limit means no limit to SQLite, so callers must bound it.
Result<std::vector<TrackedFile>> list_recent_tracked_files(Connection& conn, int64_t limit) {
  return collect(conn,
                 std::string(kColumns) +
                     "ORDER BY COALESCE(file_modified_app_at, file_modified_disk_at, 0) DESC, file_name ASC, "
                     "path_key ASC LIMIT ?1",
                 {limit},
                 {"Failed to prepare recent files query: ", "Failed to execute recent files query: ",
                  "Failed to parse recent file row: "},
                 read_row);
}

Result<std::map<std::string, std::string>> load_vellum_path_map(Connection& conn) {
  auto rows = collect(conn, "SELECT path_key, path FROM tracked_files WHERE source = 'vellums'", {},
                      {"Failed to prepare vellums path map query: ", "Failed to execute vellums path map query: ",
                       "Failed to parse vellums path map row: "},
                      read_path_pair);
  if (!rows) return fail(rows.error());
  // Keys are unique in the table, so no pair is lost when the rows are moved into the map.
  return std::map<std::string, std::string>(std::make_move_iterator(rows->begin()),
                                            std::make_move_iterator(rows->end()));
}

void emit_event_to_all(EventSink& events, const std::string& event) { events.emit(event, nullptr, ""); }

void emit_recent_updated(EventSink& events) { events.emit(kRecentUpdatedEvent, "saved", ""); }

}  // namespace tw
