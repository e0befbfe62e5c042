/*
 * Runs setup_app on a temporary data directory, then opens the database over a second connection
 * to compare the tables, indexes and seeded settings with what is expected. Further tests start
 * twice on one directory, check which shared objects are registered and in what order, and resolve
 * the directory from the environment. The last one runs the real executable in a child process.
 * The environment has to be set before setup_app or resolve_app_data_dir is called, since both
 * find the directory through it.
 */
#include "app/setup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <fstream>
#include <typeindex>

#include "app/shell_state.h"
#include "csv/session_registry.h"
#include "files/commands/file_read_cancellations.h"
#include "markdown/preview_state.h"
#include "platform/headless/headless.h"
#include "search/search_state.h"
#include "search/sidebar_search_state.h"
#include "store/autosave_registry.h"
#include "store/document_registry.h"
#include "store/save_coordinator.h"
#include "store/storage.h"
#include "support/temp_dir.h"
#include "transform/transformation_registry.h"

namespace tw {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

struct Column {
  std::string name, type;
  int notnull, pk;
};

std::vector<Column> columns(Connection& conn, const std::string& table) {
  auto stmt = conn.prepare("PRAGMA table_info(" + table + ")");
  std::vector<Column> out;
  // In table_info, column 1 is the name, 2 the declared type, 3 the NOT NULL flag and 5 the place
  // in the primary key. The rows come in the order of the table's columns.
  while (*stmt->step())
    out.push_back({*stmt->column_text(1), *stmt->column_text(2), static_cast<int>(*stmt->column_int(3)),
                   static_cast<int>(*stmt->column_int(5))});
  return out;
}

// Gives nullopt when the key has no row, so two missing keys compare equal; a caller that compares
// times has to make sure that one exists.
std::optional<int64_t> setting_updated_at(Connection& conn, const std::string& key) {
  auto stmt = conn.prepare("SELECT updated_at FROM app_settings WHERE key = ?1");
  (void)stmt->bind(1, key);
  if (!*stmt->step()) return std::nullopt;
  return stmt->column_int(0);
}

TEST(Setup, FirstStartCreatesTheExactSchemaAndSeeds) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
  auto app_ptr = make_headless_app();
  App& app = *app_ptr;
  ASSERT_TRUE(setup_app(app).ok());

  auto db = tmp.path() / "app.tarnwick.Tarnwick" / "tarnwick.sqlite3";
  ASSERT_TRUE(std::filesystem::exists(db));
  ASSERT_EQ(app.state<AppStorage>()->database_path, db);
  auto conn = open_connection(db);
  ASSERT_TRUE(conn.ok());

  auto settings = columns(*conn, "app_settings");
  ASSERT_EQ(settings.size(), 3u);
  EXPECT_EQ(settings[0].name, "key");
  EXPECT_EQ(settings[0].pk, 1);
  EXPECT_EQ(settings[1].name, "value");
  EXPECT_EQ(settings[1].notnull, 1);
  EXPECT_EQ(settings[2].name, "updated_at");

  // Name, declared type and NOT NULL flag, in table order. path_key shows 0 although it is the
  // primary key, because SQLite reports the flag only where the column declares it.
  const std::vector<std::tuple<std::string, std::string, int>> expected = {
      {"path_key", "TEXT", 0},           {"path", "TEXT", 1},         {"file_name", "TEXT", 1},
      {"extension", "TEXT", 0},          {"language", "TEXT", 0},     {"source", "TEXT", 1},
      {"size_bytes", "INTEGER", 0},      {"file_modified_app_at", "INTEGER", 0},
      {"file_modified_disk_at", "INTEGER", 0}, {"created_at", "INTEGER", 1}, {"updated_at", "INTEGER", 1}};
  auto tracked = columns(*conn, "tracked_files");
  // An ASSERT, because the loop indexes both lists by the same number.
  ASSERT_EQ(tracked.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(tracked[i].name, std::get<0>(expected[i]));
    EXPECT_EQ(tracked[i].type, std::get<1>(expected[i]));
    EXPECT_EQ(tracked[i].notnull, std::get<2>(expected[i])) << tracked[i].name;
  }
  EXPECT_EQ(tracked[0].pk, 1);

  // The source check admits exactly the two sources.
  const char* insert =
      "INSERT INTO tracked_files (path_key, path, file_name, source, created_at, updated_at) "
      "VALUES (?1, ?1, 'f', ?2, 0, 0)";
  // The path differs in each row, so the primary key cannot be what refuses an insert, and the
  // source alone decides. "Local" fails because the comparison heeds case.
  for (auto [source, ok] : {std::pair{"vellums", true}, {"local", true}, {"Local", false}, {"other", false}}) {
    auto stmt = conn->prepare(insert);
    (void)stmt->bind(1, std::string("/k/") + source);
    (void)stmt->bind(2, std::string(source));
    EXPECT_EQ(stmt->step().ok(), ok) << source;
  }

  // Three indexes, the last one on the recency expression, descending first.
  auto idx = conn->prepare(
      "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'tracked_files' "
      "AND name NOT LIKE 'sqlite_%' ORDER BY name");
  std::vector<std::string> names;
  while (*idx->step()) names.push_back(*idx->column_text(0));
  // The query leaves out names that begin with sqlite_, such as the index SQLite makes by itself
  // for a text primary key. Sorted by name, recency comes before recent.
  EXPECT_EQ(names, (std::vector<std::string>{"idx_tracked_files_modified", "idx_tracked_files_recency",
                                             "idx_tracked_files_recent"}));
  // In index_xinfo, column 1 is the number of the table column, 2 its name, 3 is 1 for descending
  // and 5 is 1 for a key column. Rows with 0 in column 5 are what SQLite stores beside the key,
  // such as the rowid, and are passed over.
  auto info = conn->prepare("PRAGMA index_xinfo(idx_tracked_files_recency)");
  // The name is optional because SQLite reports none for an expression.
  std::vector<std::tuple<int64_t, std::optional<std::string>, int64_t>> keys;
  while (*info->step())
    if (*info->column_int(5) == 1) keys.emplace_back(*info->column_int(1), info->column_text(2), *info->column_int(3));
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(std::get<0>(keys[0]), -2);  // an expression
  EXPECT_EQ(std::get<2>(keys[0]), 1);   // descending
  EXPECT_EQ(std::get<1>(keys[1]), "file_name");
  EXPECT_EQ(std::get<1>(keys[2]), "path_key");
  auto recent = conn->prepare("PRAGMA index_xinfo(idx_tracked_files_recent)");
  std::vector<std::string> recent_cols;
  while (*recent->step())
    if (*recent->column_int(5) == 1) recent_cols.push_back(*recent->column_text(2) + (*recent->column_int(3) ? " DESC" : ""));
  EXPECT_EQ(recent_cols, (std::vector<std::string>{"file_modified_app_at DESC", "updated_at DESC"}));

  auto all = load_all_app_settings(*app.state<AppStorage>());
  ASSERT_TRUE(all.ok());
  // The whole map is compared, so a further seeded setting fails here until it is added.
  EXPECT_EQ(*all, (std::map<std::string, std::string>{{"default_encoding", "utf-8"}, {"default_line_ending", "lf"}}));
}

TEST(Setup, SecondStartKeepsSeededValuesAndTheirTimes) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
  {
    // This app lives only in the inner block, so it is destroyed before the second start, as it
    // would be when the program ends.
    auto app_ptr = make_headless_app();
  App& app = *app_ptr;
    ASSERT_TRUE(setup_app(app).ok());
    // A value other than the seeded one shows whether the second start seeds again: utf-8 would be
    // back.
    ASSERT_TRUE(persist_app_setting(*app.state<AppStorage>(), "default_encoding", "windows-1252").ok());
  }
  auto db = tmp.path() / "app.tarnwick.Tarnwick" / "tarnwick.sqlite3";
  auto first = open_connection(db);
  auto before_enc = setting_updated_at(*first, "default_encoding");
  auto before_eol = setting_updated_at(*first, "default_line_ending");
  // Lets the clock move on; without it a time written anew by the second start could equal the old
  // one and go unnoticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));

  auto app_ptr = make_headless_app();
  App& app = *app_ptr;
  ASSERT_TRUE(setup_app(app).ok());
  auto conn = open_connection(db);
  // Without this check a missing row would go unseen in the comparison of this key's times, as
  // nullopt equals nullopt.
  ASSERT_TRUE(before_enc.has_value());
  EXPECT_EQ(*get_app_setting_value(*app.state<AppStorage>(), "default_encoding"), "windows-1252");
  EXPECT_EQ(*get_app_setting_value(*app.state<AppStorage>(), "default_line_ending"), "lf");
  EXPECT_EQ(setting_updated_at(*conn, "default_encoding"), before_enc);
  EXPECT_EQ(setting_updated_at(*conn, "default_line_ending"), before_eol);
}

TEST(Setup, RegistersTheThirteenSharedObjectsInOrder) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
  auto app_ptr = make_headless_app();
  App& app = *app_ptr;
  ASSERT_TRUE(setup_app(app).ok());
  // The order counts as well as the types, so a registration that is moved, added or removed in
  // setup_app needs the same change here.
  const std::vector<std::type_index> expected = {
      typeid(AppStorage),         typeid(FileReadCancellations), typeid(DocumentRegistry),
      typeid(ExternalOpenState),  typeid(SidebarSearchState),    typeid(TransformationRegistry),
      typeid(EditorFindState),    typeid(MarkdownPreviewState),  typeid(CsvSessionRegistry),
      typeid(ClipboardCopyRegistry), typeid(AutosaveRegistry),   typeid(SaveCoordinator),
      typeid(UpdateOperationState)};
  EXPECT_EQ(app.registration_order(), expected);
  EXPECT_EQ(app.state<UpdateOperationState>()->state.load(), 0);
  // One object per type: a second registration is discarded.
  auto first = app.state<AppStorage>();
  // manage() reports the refusal with false, and the pointer read before shows that the first
  // object is still the one in use.
  EXPECT_FALSE(app.manage(std::make_shared<AppStorage>()));
  EXPECT_EQ(app.state<AppStorage>(), first);
}

TEST(Setup, DataDirectoryResolution) {
  TempDir tmp;
  {
    ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
    EXPECT_EQ(*resolve_app_data_dir(), tmp.path() / "app.tarnwick.Tarnwick");
  }
  {
    // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
    ScopedEnv xdg("XDG_DATA_HOME", "relative/dir");
    // HOME points at the temporary folder, so the fallback to .local/share beneath it can be
    // compared exactly.
    ScopedEnv home("HOME", tmp.path().string());
    EXPECT_EQ(*resolve_app_data_dir(), tmp.path() / ".local/share/app.tarnwick.Tarnwick");
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", "");
    ScopedEnv home("HOME", "");
    auto r = resolve_app_data_dir();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message.rfind("Unable to resolve app data directory: ", 0), 0u);
  }
}

// The real executable: a file where the data directory belongs ends start-up with 101 and the message.
TEST(Setup, DataDirectoryFailureEndsTheProcessWith101) {
  TempDir tmp;
  std::ofstream(tmp.path() / "app.tarnwick.Tarnwick") << "not a folder";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // Sends the child's error output into the pipe, where the parent can read the message.
    dup2(out[1], 2);
    setenv("XDG_DATA_HOME", tmp.path().c_str(), 1);
    // With a display the failure is also shown in a dialog that waits to be closed.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // execl returns only when it fails. _exit then ends the child without running the exit
    // handlers it copied from the test process, and 127 cannot be mistaken for the expected 101.
    execl(TARNWICK_EXECUTABLE, TARNWICK_EXECUTABLE, static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent has to close its own writing end; while that is open, read() would never report the
  // end and the loop below would hang.
  close(out[1]);
  std::string err;
  char buf[512];
  // The output is read to its end before waitpid: a child stuck on a full pipe would never exit,
  // and both would wait for each other.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit status can be read only after a normal exit; a child ended by a signal fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_NE(err.find("Failed to initialize app storage: Failed to create app data directory: "), std::string::npos)
      << err;
  // The system's text for ENOTDIR is looked up instead of written out, so the test does not depend
  // on the C library's wording.
  EXPECT_NE(err.find(std::error_code(ENOTDIR, std::generic_category()).message()), std::string::npos) << err;
}

}  // namespace
}  // namespace tw
