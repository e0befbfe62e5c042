/*
 * Runs the tracked-file operations against a real SQLite database and real files in a temporary
 * folder, both fresh for each test. A test usually creates a file, lets an operation store its
 * row, overwrites chosen columns with raw SQL, runs the operation of interest and checks which
 * planted values survived. Results come back through the readers, or through a direct query for
 * the creation time. The helpers open their own connections, so what one step writes must be
 * committed before the next can see it.
 */
#include "store/tracked_files.h"

#include "platform/headless/headless.h"
#include "store_fixture.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

class TrackedFilesTest : public testing::StoreTest {
 protected:
  struct Times {
    // Empty when the column is NULL, which the tests tell apart from a stored time; the other two
    // are read as never NULL.
    std::optional<int64_t> app_at;
    int64_t created_at;
    int64_t updated_at;
  };
  // The columns the readers never return.
  Times times_of(const std::string& key) const {
    auto conn = open_connection(storage.database_path);
    auto stmt = conn->prepare(
        "SELECT file_modified_app_at, created_at, updated_at FROM tracked_files WHERE path_key = ?1");
    // Parameters count from 1 and columns from 0. The key is compared as plain text, so callers
    // pass a path already in its normal form.
    EXPECT_TRUE(stmt->bind(1, key).ok());
    EXPECT_TRUE(*stmt->step()) << key;
    return {stmt->column_int(0), *stmt->column_int(1), *stmt->column_int(2)};
  }
  // A failed assertion in here ends only this helper, not the test that called it. A statement
  // without a WHERE changes every row.
  void exec(const std::string& sql) const {
    auto conn = open_connection(storage.database_path);
    ASSERT_TRUE(conn->exec(sql.c_str()).ok()) << sql;
  }
};

TEST_F(TrackedFilesTest, OpeningTracksOnceUnderOneKey) {
  auto file = write("Notes/Plan.md", "hello");
  auto first = track_file_if_absent(storage, file, true);
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_TRUE(*first);
  // A planted value that the file name would not yield: it is still there below only if the second
  // call leaves the row alone.
  exec("UPDATE tracked_files SET language = 'kept'");
  // The folder sub does not exist, so sub/.. can only be cancelled in the text of the path.
  EXPECT_FALSE(*track_file_if_absent(storage, at("Notes/./sub/../Plan.md"), false));

  auto row = get_tracked_file(storage, at("Notes//Plan.md"));
  ASSERT_TRUE(row.ok() && row->has_value());
  EXPECT_EQ((*row)->path, file.string());
  EXPECT_EQ((*row)->file_name, "Plan.md");
  EXPECT_EQ((*row)->extension, "md");
  EXPECT_EQ((*row)->language, "kept");
  EXPECT_EQ((*row)->source, "local");
  EXPECT_EQ((*row)->size_bytes, 5);
  EXPECT_EQ((*row)->file_modified_app_at, (*row)->updated_at);

  // Letter case names another file here.
  EXPECT_FALSE(get_tracked_file(storage, at("notes/plan.md"))->has_value());
}

TEST_F(TrackedFilesTest, UpsertAfterSaveKeepsCreationTime) {
  auto file = write("a.py");
  ASSERT_TRUE(track_file_if_absent(storage, file, true).ok());
  // Values far below a real clock reading, so a fresh stamp is told apart from a kept one.
  exec("UPDATE tracked_files SET created_at = 1, updated_at = 2, file_modified_app_at = 3");
  write("a.py", "print(1)\n");
  ASSERT_TRUE(upsert_tracked_file(storage, file, false).ok());
  Times t = times_of(file.string());
  EXPECT_EQ(t.created_at, 1);
  EXPECT_GT(t.updated_at, 2);
  EXPECT_EQ(t.app_at, t.updated_at);
  auto row = **get_tracked_file(storage, file);
  // The row began as local; passing false reclassified it.
  EXPECT_EQ(row.source, "vellums");
  EXPECT_EQ(row.language, "python");
  EXPECT_EQ(row.size_bytes, 9);
}

TEST_F(TrackedFilesTest, RenameMovesTheRowOrInsertsAVellum) {
  auto old_path = write("notes/old.md");
  ASSERT_TRUE(track_file_if_absent(storage, old_path, true).ok());
  exec("UPDATE tracked_files SET created_at = 1, file_modified_app_at = 3");
  // The file moves first, so that the new path exists when its row is updated.
  fs::rename(old_path, at("notes/new.py"));
  ASSERT_TRUE(update_renamed_tracked_file(storage, old_path, at("notes/new.py")).ok());
  EXPECT_FALSE(get_tracked_file(storage, old_path)->has_value());
  auto moved = **get_tracked_file(storage, at("notes/new.py"));
  EXPECT_EQ(moved.source, "local");  // the source stays with the row
  EXPECT_EQ(moved.language, "python");
  EXPECT_EQ(moved.file_modified_app_at, 3);
  EXPECT_EQ(times_of(at("notes/new.py")).created_at, 1);

  auto lone = write("notes/lone.md");
  // No row exists under the old path, so the new path gets a fresh one, without an app time.
  ASSERT_TRUE(update_renamed_tracked_file(storage, at("notes/never.md"), lone).ok());
  auto inserted = **get_tracked_file(storage, lone);
  EXPECT_EQ(inserted.source, "vellums");
  EXPECT_FALSE(inserted.file_modified_app_at.has_value());
}

TEST_F(TrackedFilesTest, SyncStatementsLeaveTheAppTimeAlone) {
  auto conn = open_connection(storage.database_path);
  auto found = write("notes/found.md");
  // One snapshot serves the sync and refresh calls below, so their results differ only by the
  // language, source and time arguments.
  auto snap = *build_tracked_file(found);
  ASSERT_TRUE(upsert_vellum_for_sync(*conn, snap, "markdown", 100).ok());
  EXPECT_FALSE(times_of(found).app_at.has_value());

  // Both planted values differ from what the sync brings: 50 must stay, while local must turn back
  // into vellums.
  exec("UPDATE tracked_files SET file_modified_app_at = 50, source = 'local'");
  ASSERT_TRUE(upsert_vellum_for_sync(*conn, snap, "markdown", 200).ok());
  Times t = times_of(found);
  EXPECT_EQ(t.app_at, 50);
  EXPECT_EQ(t.created_at, 100);
  EXPECT_EQ(t.updated_at, 200);
  EXPECT_EQ((*get_tracked_file(storage, found))->source, "vellums");

  ASSERT_TRUE(refresh_tracked_file(*conn, snap, DocumentSource::kLocal, std::nullopt, 300).ok());
  auto refreshed = **get_tracked_file(storage, found);
  EXPECT_EQ(refreshed.source, "local");
  EXPECT_EQ(refreshed.language, "markdown");  // no new language keeps the old one
  EXPECT_EQ(refreshed.updated_at, 300);
  // A key without a row is no error and creates nothing.
  auto absent = *build_tracked_file(at("notes/absent.md"));
  ASSERT_TRUE(refresh_tracked_file(*conn, absent, DocumentSource::kLocal, "text", 300).ok());
  EXPECT_FALSE(get_tracked_file(storage, at("notes/absent.md"))->has_value());

  // The refresh above made the only row local, and the map leaves local rows out; the next sync
  // turns it back and the entry appears.
  auto map = load_vellum_path_map(*conn);
  ASSERT_TRUE(map.ok()) << map.error().message;
  EXPECT_TRUE(map->empty());
  ASSERT_TRUE(upsert_vellum_for_sync(*conn, snap, "markdown", 400).ok());
  EXPECT_EQ(*load_vellum_path_map(*conn), (std::map<std::string, std::string>{{found.string(), found.string()}}));
}

TEST_F(TrackedFilesTest, ListsInUpdateAndRecencyOrder) {
  for (const char* name : {"b.md", "a.md", "c.md", "d.md"}) ASSERT_TRUE(track_file_if_absent(storage, write(name), true).ok());
  // Clears the times set by tracking, so that the orders below depend only on the values planted
  // next.
  exec("UPDATE tracked_files SET file_modified_app_at = NULL, file_modified_disk_at = NULL, updated_at = 1");
  exec("UPDATE tracked_files SET file_modified_app_at = 10, updated_at = 5 WHERE file_name = 'c.md'");
  exec("UPDATE tracked_files SET file_modified_disk_at = 20 WHERE file_name = 'd.md'");
  exec("UPDATE tracked_files SET updated_at = 9 WHERE file_name = 'b.md'");

  auto names = [](const std::vector<TrackedFile>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.file_name);
    return out;
  };
  auto conn = open_connection(storage.database_path);
  // The disk time 20 puts d.md before c.md with its app time 10. The other two have neither, and
  // a.md comes first although b.md was inserted earlier and updated later. The limit of 3 then
  // drops b.md.
  EXPECT_EQ(names(*list_recent_tracked_files(*conn, 3)), (std::vector<std::string>{"d.md", "c.md", "a.md"}));
  // Latest update first: b.md has 9 and c.md has 5. The other two tie at 1, so their order is not
  // checked.
  auto all = *list_tracked_files(storage);
  EXPECT_EQ(all.front().file_name, "b.md");
  EXPECT_EQ(all[1].file_name, "c.md");
}

TEST_F(TrackedFilesTest, DeletingAndFailures) {
  auto file = write("a.md");
  ASSERT_TRUE(track_file_if_absent(storage, file, true).ok());
  ASSERT_TRUE(delete_tracked_file(storage, at("./a.md")).ok());
  EXPECT_FALSE(get_tracked_file(storage, file)->has_value());
  EXPECT_TRUE(delete_tracked_file(storage, file).ok());

  // A path that cannot be keyed fails before the database is opened.
  AppStorage unusable{at("missing/db.sqlite3")};
  EXPECT_EQ(delete_tracked_file(unusable, "a.md").error().message, "Tracked file path must be absolute.");
  EXPECT_EQ(upsert_tracked_file(unusable, "a.md", true).error().message, "Tracked file path must be absolute.");
  // An absolute path passes the key check and gets as far as the database, whose folder is
  // missing.
  EXPECT_EQ(upsert_tracked_file(unusable, file, true).error().message.rfind("Failed to open SQLite database: ", 0), 0u);

  ASSERT_TRUE(track_file_if_absent(storage, file, true).ok());
  // A NULL language makes the row unreadable, which is an error and not an empty result.
  exec("UPDATE tracked_files SET language = NULL");
  EXPECT_EQ(get_tracked_file(storage, file).error().message.rfind("Failed to read tracked file: ", 0), 0u);
  EXPECT_EQ(list_tracked_files(storage).error().message.rfind("Failed to parse tracked file row: ", 0), 0u);

  EXPECT_EQ(parse_tracked_source("vellums").value(), DocumentSource::kVellums);
  EXPECT_EQ(parse_tracked_source("local").value(), DocumentSource::kLocal);
  // The stored word must match exactly: no other case, no trimming, no shortened form.
  for (const char* bad : {"Local", "local ", "vellum", ""})
    EXPECT_EQ(parse_tracked_source(bad).error().message, "Tracked file has an invalid source classification.") << bad;
}

TEST(TrackedFileEvents, SavedPayloadOnlyAfterASave) {
  RecordingEvents events;
  emit_event_to_all(events, kRecentUpdatedEvent);
  emit_recent_updated(events);
  auto sent = events.events();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].event, "files://recent-updated");
  EXPECT_TRUE(sent[0].payload.is_null());
  EXPECT_EQ(sent[1].payload, "saved");
  EXPECT_EQ(sent[0].window, "");  // every window
  EXPECT_EQ(sent[1].window, "");
}

}  // namespace
}  // namespace tw
