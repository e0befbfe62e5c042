/*
 * Runs get_recent_files through the command layer and compares its JSON answer with the rows in
 * the database and the files on disk. The command is more than a read: it adds rows for files
 * found in the notes folder, refreshes changed ones and drops rows whose files are gone. Tests
 * therefore arrange files, rows and settings first, call recent(), and then look at the rows
 * directly. Where a change matters, one call sets the starting state and a second shows the
 * effect.
 */
#include "store/recent_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "store/tracked_files.h"
#include "support/command_app.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::CommandAppTest;

class RecentFilesTest : public CommandAppTest {
 protected:
  // An error answer marks the test as failed but does not stop it, and its JSON is still returned.
  // The window matters because document handles belong to the window that asked.
  Json recent(Json args = Json::object(), const std::string& window = "main") {
    Answer answer = call("get_recent_files", std::move(args), window);
    EXPECT_FALSE(answer.is_error()) << answer.json.dump();
    return answer.json;
  }
  // Keeps the order of the answer, so comparing with a list of names checks the sorting as well as
  // the content.
  static std::vector<std::string> names(const Json& list) {
    std::vector<std::string> out;
    for (const auto& f : list) out.push_back(f["file_name"]);
    return out;
  }
  // Reads the table without running the command, so looking at a row does not bring it up to date.
  // Empty means that the path has no row.
  std::optional<TrackedFile> row(const fs::path& path) { return *get_tracked_file(storage(), path); }
  // Sets a file's last write to `seconds` after an arbitrary fixed moment, so the order is known.
  static void set_mtime(const fs::path& path, int seconds) {
    const struct timespec times[2] = {{1'700'000'000 + seconds, 0}, {1'700'000'000 + seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  // Counts every row any statement inserts, updates or deletes from here on.
  void count_writes() {
    // Triggers are part of the database schema, so they also fire for writes made through the
    // app's own connections. The table is created without a guard, so call this once per test.
    auto conn = open_connection(storage().database_path);
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->exec("CREATE TABLE write_log (n INTEGER);"
                           "CREATE TRIGGER log_insert AFTER INSERT ON tracked_files BEGIN INSERT INTO write_log VALUES (1); END;"
                           "CREATE TRIGGER log_update AFTER UPDATE ON tracked_files BEGIN INSERT INTO write_log VALUES (1); END;"
                           "CREATE TRIGGER log_delete AFTER DELETE ON tracked_files BEGIN INSERT INTO write_log VALUES (1); END;")
                    .ok());
  }
  // Gives the total since count_writes(), which must have run first to create the table.
  int64_t writes() {
    auto conn = open_connection(storage().database_path);
    auto stmt = conn->prepare("SELECT COUNT(*) FROM write_log");
    EXPECT_TRUE(*stmt->step());
    return *stmt->column_int(0);
  }
};

TEST_F(RecentFilesTest, LimitIsClampedAndDefaultsToFifty) {
  // 205 files are more than the upper limit of 200, so a missing cap would show as a longer list.
  for (int i = 0; i < 205; ++i) write_file(notes_dir() / ("n" + std::to_string(i) + ".txt"), "x");
  struct Case {
    Json args;
    size_t expected;
  };
  // An absent and a null limit both mean 50. Zero is raised to 1 and 1000 is lowered to 200, while
  // 7 passes unchanged.
  for (const Case& c : {Case{Json::object(), 50}, Case{{{"limit", nullptr}}, 50}, Case{{{"limit", 0}}, 1},
                        Case{{{"limit", 7}}, 7}, Case{{{"limit", 200}}, 200}, Case{{{"limit", 1000}}, 200}})
    EXPECT_EQ(recent(c.args).size(), c.expected) << c.args.dump();
  // A negative limit is refused, not raised to 1 like zero.
  EXPECT_TRUE(call("get_recent_files", Json{{"limit", -1}}).is_error());
}

TEST_F(RecentFilesTest, FolderEntriesBecomeVellumsOnlyWhenTheyAreVisibleRegularFiles) {
  auto copied = write_file(notes_dir() / "copied.md", "# hi");
  set_mtime(copied, 20);
  auto older = write_file(notes_dir() / "older.txt", "x");
  set_mtime(older, 10);
  write_file(notes_dir() / ".hidden", "x");
  write_file(notes_dir() / "sub" / "inner.txt", "x");
  fs::create_symlink(copied, notes_dir() / "link.md");
  ASSERT_EQ(::mkfifo((notes_dir() / "pipe").c_str(), 0600), 0);

  Json list = recent();
  // The newest write comes first: copied.md at 20 seconds is ahead of older.txt at 10, although it
  // was created earlier.
  EXPECT_EQ(names(list), (std::vector<std::string>{"copied.md", "older.txt"}));
  const Json& first = list[0];
  EXPECT_EQ(first["path"], copied.string());
  EXPECT_EQ(first["extension"], "md");
  EXPECT_EQ(first["language"], "markdown");
  EXPECT_EQ(first["source"], "vellums");
  EXPECT_EQ(first["size_bytes"], 4);
  // Finding a file in the folder does not count as a change made in the app, so this time stays
  // null.
  EXPECT_TRUE(first["file_modified_app_at"].is_null());
  // Times are in milliseconds: 1,700,000,020 seconds times 1000.
  EXPECT_EQ(first["file_modified_disk_at"], int64_t{1'700'000'020'000});
  EXPECT_EQ(first["document_generation"], 1);
  std::vector<std::string> keys;
  // Iteration follows the order in the answer, so this pins the order of the fields as well as
  // their names.
  for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "file_name", "extension", "language", "source", "size_bytes",
                                            "file_modified_app_at", "file_modified_disk_at", "updated_at",
                                            "document_id", "document_generation"}));
  for (const char* never : {".hidden", "inner.txt", "link.md", "pipe"})
    EXPECT_FALSE(row(notes_dir() / never).has_value() || row(notes_dir() / "sub" / never).has_value()) << never;
}

TEST_F(RecentFilesTest, VellumsGoneFromTheFolderLoseTheirRowsButSubfolderVellumsStay) {
  auto renamed = write_file(notes_dir() / "renamed.txt", "x");
  auto deleted = write_file(notes_dir() / "deleted.txt", "x");
  auto linked = write_file(notes_dir() / "linked.txt", "x");
  auto nested = write_file(notes_dir() / "sub" / "nested.txt", "x");
  auto nested_gone = write_file(notes_dir() / "sub" / "gone.txt", "x");
  // The listing does not go into subfolders, so these two rows have to be added by hand.
  ASSERT_TRUE(track_file_if_absent(storage(), nested, false).ok());
  ASSERT_TRUE(track_file_if_absent(storage(), nested_gone, false).ok());
  recent();
  ASSERT_TRUE(row(renamed) && row(deleted) && row(linked));

  fs::rename(renamed, notes_dir() / ".renamed.txt");
  fs::remove(deleted);
  fs::remove(linked);
  // The link leads to a file that exists, so a check that follows links would find one. The row
  // must still go, because a link in the notes folder is not a vellum.
  fs::create_symlink(nested, linked);
  fs::remove(nested_gone);
  Json list = recent();

  EXPECT_FALSE(row(renamed).has_value());
  EXPECT_FALSE(row(deleted).has_value());
  EXPECT_FALSE(row(linked).has_value());
  EXPECT_FALSE(row(nested_gone).has_value());
  ASSERT_TRUE(row(nested).has_value());
  EXPECT_EQ(row(nested)->source, "vellums");
  EXPECT_EQ(names(list), (std::vector<std::string>{"nested.txt"}));
}

TEST_F(RecentFilesTest, UnchangedFolderIsReadWithoutWritesAndKeepsItsHandles) {
  write_file(notes_dir() / "a.txt", "a");
  auto local = write_file(local_dir() / "b.txt", "b");
  ASSERT_TRUE(track_file_if_absent(storage(), local, true).ok());
  Json first = recent();
  ASSERT_EQ(first.size(), 2u);

  // Counting starts after the first call, whose inserts would otherwise be included.
  count_writes();
  Json second = recent();
  EXPECT_EQ(writes(), 0);
  // Equality covers the handles and `updated_at` too, so a row rewritten with the same content
  // would also be noticed.
  EXPECT_EQ(second, first);
  // Another window gets handles of its own.
  Json other = recent(Json::object(), "second");
  EXPECT_NE(other[0]["document_id"], first[0]["document_id"]);

  // A local file that changed on disk is refreshed, and only that row is written.
  write_file(local, "bigger");
  Json third = recent();
  EXPECT_EQ(writes(), 1);
  EXPECT_EQ(row(local)->size_bytes, 6);
}

TEST_F(RecentFilesTest, AFolderThatCannotBeReadCostsNoVellumItsRow) {
  write_file(notes_dir() / "kept.txt", "x");
  recent();
  // A folder that can't be listed yields no names, which must not be read as every vellum having
  // been deleted.
  ASSERT_TRUE(persist_app_setting(storage(), "notes_root", (home_dir() / "missing").string()).ok());
  Json list = recent();
  // The row survived; with its notes folder no longer in force the file counts as local.
  ASSERT_EQ(names(list), (std::vector<std::string>{"kept.txt"}));
  EXPECT_EQ(list[0]["source"], "local");
}

TEST_F(RecentFilesTest, OnlyAFileThatIsReallyGoneLosesItsRow) {
  auto gone = write_file(local_dir() / "gone.txt", "x");
  auto looping = write_file(local_dir() / "loop.txt", "x");
  auto under_file = write_file(local_dir() / "plain", "x");
  for (const auto& p : {gone, looping}) ASSERT_TRUE(track_file_if_absent(storage(), p, true).ok());
  ASSERT_TRUE(track_file_if_absent(storage(), under_file, true).ok());
  fs::remove(gone);
  fs::remove(looping);
  // The link names itself, because a relative target is resolved in the link's own folder.
  fs::create_symlink("loop.txt", looping);  // stat fails with ELOOP: not proof that the file is gone
  Json list = recent();
  // The looping file is left out of the answer although its row stays, so a short list does not
  // prove that rows were removed.
  EXPECT_EQ(names(list), (std::vector<std::string>{"plain"}));
  EXPECT_FALSE(row(gone).has_value());
  EXPECT_TRUE(row(looping).has_value());
}

// A file replaced by a link is judged by what the link names: nothing, so the row goes.
TEST_F(RecentFilesTest, AFileReplacedByADanglingLinkLosesItsRow) {
  auto linked = write_file(local_dir() / "linked.txt", "x");
  ASSERT_TRUE(track_file_if_absent(storage(), linked, true).ok());
  fs::remove(linked);
  // The target is looked up next to the link and does not exist, so the failure is a plain missing
  // file and not a loop as in the test above.
  fs::create_symlink("missing.txt", linked);
  EXPECT_TRUE(recent().empty());
  EXPECT_FALSE(row(linked).has_value());
}

TEST_F(RecentFilesTest, SourcesFollowTheNotesFolderSetting) {
  auto opened = write_file(local_dir() / "opened.txt", "x");
  ASSERT_TRUE(track_file_if_absent(storage(), opened, true).ok());
  // The row was added while this folder was outside the notes folder. Its source has to be worked
  // out again from the current setting.
  ASSERT_TRUE(persist_app_setting(storage(), "notes_root", local_dir().string()).ok());
  Json list = recent();
  ASSERT_EQ(names(list), (std::vector<std::string>{"opened.txt"}));
  EXPECT_EQ(list[0]["source"], "vellums");
  EXPECT_EQ(row(opened)->file_modified_app_at.has_value(), true);  // kept from its first opening

  // A relative setting is invalid, so no notes folder is in force. The file is still listed, now
  // as local.
  ASSERT_TRUE(persist_app_setting(storage(), "notes_root", "relative").ok());
  list = recent();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["source"], "local");
}

TEST_F(RecentFilesTest, NotesFolderBelowALinkedFolderTracksEachVellumOnce) {
  // The notes folder itself is no link, but a folder above it is: the core writes rows from
  // canonical paths, and the folder's listing must give the same keys.
  fs::create_directories(home_dir() / "real-docs" / "Notes");
  fs::create_directory_symlink(home_dir() / "real-docs", home_dir() / "docs");
  ASSERT_TRUE(persist_app_setting(storage(), "notes_root", (home_dir() / "docs" / "Notes").string()).ok());
  auto vellum = fs::canonical(write_file(home_dir() / "real-docs" / "Notes" / "v.txt", "x"));
  ASSERT_TRUE(upsert_tracked_file(storage(), vellum, false).ok());
  Json list = recent();
  // If the listing kept the `docs` spelling, the same file would appear twice, once under
  // `docs/Notes` and once under `real-docs/Notes`.
  ASSERT_EQ(list.size(), 1u) << list.dump();
  EXPECT_EQ(list[0]["path"], vellum.string());
  EXPECT_EQ(list[0]["source"], "vellums");
  EXPECT_TRUE(row(vellum).has_value());
}

}  // namespace
}  // namespace tw
