/*
 * Covers two groups of commands that keep their state in app settings: those that pick, resolve
 * and reset the notes folder, and those that remember the last active document. Most tests read
 * the setting back after a command, since a refused or cancelled call must leave it as it was.
 * Reopening a remembered document takes more than the stored path: the file must also be tracked,
 * and its tracked source must still agree with the current notes folder. The calling window then
 * gets a grant of its own.
 */
#include <gtest/gtest.h>

#include "store/tracked_files.h"
#include "support/command_app.h"

namespace tw::files {
namespace {

namespace fs = std::filesystem;
using testing::CommandAppTest;

class NotesRootCommandTest : public CommandAppTest {
 protected:
  // Passing nullopt queues a cancel. Only the JSON is returned, so a chosen path and an error text
  // both arrive as plain strings and callers must compare the exact value.
  Json pick(std::optional<fs::path> answer) {
    dialogs.answer_next(std::move(answer));
    return call("pick_notes_root").json;
  }
  Json setting() { return call("get_app_setting", Json{{"key", "notes_root"}}).json; }
};

TEST_F(NotesRootCommandTest, PickStoresTheResolvedFolderAndCancelKeepsTheSetting) {
  Json before = setting();
  EXPECT_EQ(pick(std::nullopt), Json(nullptr));
  EXPECT_EQ(setting(), before);
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].title, "Choose Tarnwick notes folder");
  EXPECT_EQ(dialogs.shown()[0].owner_window, "main");
  EXPECT_FALSE(dialogs.shown()[0].start_folder.has_value());

  fs::create_directories(home_dir() / "real" / "Notes");
  fs::create_directory_symlink(home_dir() / "real", home_dir() / "link");
  // The choice goes through a symlink and ends in a dot, so storing it unresolved would not match
  // the expected path. That path starts from the canonical home folder, in case the home folder
  // itself is reached through a link.
  fs::path chosen = home_dir() / "link" / "Notes" / ".";
  std::string expected = (fs::canonical(home_dir()) / "real" / "Notes").string();
  EXPECT_EQ(pick(chosen), Json(expected));
  EXPECT_EQ(setting(), Json(expected));
  EXPECT_EQ(call("resolve_notes_root").json, Json(expected));
}

TEST_F(NotesRootCommandTest, PickRefusesUnsuitableFoldersAndKeepsTheSetting) {
  write_file(home_dir() / "file.txt", "x");
  struct Case {
    fs::path chosen;
    std::string message;
  };
  // The second case equals the home folder only once its ".." is resolved. The two missing folders
  // fail differently: "missing/deeper" lacks even a parent, while "missing" has one and fails when
  // it is resolved itself.
  const Case cases[] = {
      {home_dir(), "Notes root cannot be your home directory itself; choose a subfolder."},
      {home_dir() / "notes" / "..", "Notes root cannot be your home directory itself; choose a subfolder."},
      {"/", "Notes root cannot be a filesystem root."},
      {home_dir() / "file.txt", "Notes root must be a directory."},
      {home_dir() / "missing" / "deeper", "Notes root parent directory does not exist."},
      {home_dir() / "missing", "Cannot resolve selected notes folder: No such file or directory"},
      {"relative/folder", "Selected folder is not a filesystem path: relative/folder is not absolute"},
  };
  Json before = setting();
  for (const Case& c : cases) {
    EXPECT_EQ(pick(c.chosen), Json(c.message)) << c.chosen;
    EXPECT_EQ(setting(), before);
  }
  // Refusing a missing folder must not create it on the way.
  EXPECT_FALSE(fs::exists(home_dir() / "missing"));
}

TEST_F(NotesRootCommandTest, WithoutAFolderDialogThePickFails) {
  // Without services there is no dialog to show, and the command has to answer with an error
  // rather than null, which would look like a cancel.
  app->set_services(nullptr);
  EXPECT_EQ(call("pick_notes_root").json,
            Json("Failed to join notes-folder dialog task: the folder dialog is not available"));
}

TEST_F(NotesRootCommandTest, ResetReturnsToTheDefaultAndARelativeSettingIsRefused) {
  // The fixture begins with a configured folder, so the reset below has something to delete and
  // the change to the default is visible.
  EXPECT_EQ(call("resolve_notes_root").json, Json(notes_dir().string()));
  EXPECT_EQ(call("reset_notes_root").json, Json(nullptr));
  EXPECT_EQ(setting(), Json(nullptr));
  Json fallback = call("resolve_default_notes_root").json;
  ASSERT_TRUE(fallback.is_string());
  EXPECT_EQ(fs::path(fallback.get<std::string>()).filename(), "Tarnwick");
  EXPECT_EQ(call("resolve_notes_root").json, fallback);
  EXPECT_EQ(call("reset_notes_root").json, Json(nullptr));  // nothing left to delete

  // Written straight to the store, because the pick command refuses relative paths and could not
  // produce this state.
  ASSERT_TRUE(persist_app_setting(storage(), "notes_root", "relative/notes").ok());
  EXPECT_EQ(call("resolve_notes_root").json, Json("Configured notes root must be an absolute path."));
}

class LastActiveCommandTest : public CommandAppTest {
 protected:
  // Maps success to "ok" so that it can be told apart from an error text in a single comparison.
  Json set_last(Json args) {
    Answer answer = call("set_last_active_document", std::move(args));
    return answer.is_error() ? answer.json : Json("ok");
  }
  Json remembered() { return call("get_app_setting", Json{{"key", "last_active_file"}}).json; }
};

TEST_F(LastActiveCommandTest, RemembersTheGrantedDocumentAndGrantsItAgain) {
  auto path = write_file(local_dir() / "draft.md", "# x");
  auto document = grant(path);
  ASSERT_EQ(set_last(testing::document_handle(document)), Json("ok"));
  EXPECT_EQ(remembered(), Json(path.string()));

  // Remembered but not tracked: nothing to reopen.
  EXPECT_EQ(call("get_last_active_document", Json::object(), "second").json, Json(nullptr));

  // The final true marks the row as local. Asking from the second window shows that the remembered
  // path, not the first window's grant, is what gets reopened.
  ASSERT_TRUE(track_file_if_absent(storage(), path, true).ok());
  Json first = call("get_last_active_document", Json::object(), "second").json;
  ASSERT_TRUE(first.is_object()) << first.dump();
  EXPECT_EQ(first["displayPath"], path.string());
  EXPECT_EQ(first["fileName"], "draft.md");
  EXPECT_EQ(first["source"], "local");
  EXPECT_EQ(first["writable"], true);
  EXPECT_NE(first["documentId"], document.document_id);  // another window, another grant
  // The whole answer is equal, id included, so a repeated call reuses the window's grant instead
  // of adding another.
  EXPECT_EQ(call("get_last_active_document", Json::object(), "second").json, first);
}

TEST_F(LastActiveCommandTest, HalfGivenOrStaleHandlesChangeNothing) {
  auto document = grant(write_file(local_dir() / "a.txt", "a"));
  ASSERT_EQ(set_last(testing::document_handle(document)), Json("ok"));
  Json before = remembered();
  // Either half of the handle alone is refused, whether the other is absent or null. Only when
  // both are missing does the call mean "forget the document", as the end of this test shows.
  EXPECT_EQ(set_last(Json{{"documentId", document.document_id}}),
            Json("Document ID and generation must be provided together."));
  EXPECT_EQ(set_last(Json{{"documentId", nullptr}, {"documentGeneration", 1}}),
            Json("Document ID and generation must be provided together."));
  // A fresh grant is at generation 1, so 2 is a handle that does not match.
  EXPECT_EQ(set_last(Json{{"documentId", document.document_id}, {"documentGeneration", 2}}),
            Json("Document authorization is invalid or expired."));
  EXPECT_EQ(remembered(), before);

  EXPECT_EQ(set_last(Json{{"documentId", nullptr}, {"documentGeneration", nullptr}}), Json("ok"));
  EXPECT_EQ(remembered(), Json(nullptr));
  EXPECT_EQ(set_last(Json::object()), Json("ok"));  // deleting again succeeds
  EXPECT_EQ(call("get_last_active_document").json, Json(nullptr));
}

TEST_F(LastActiveCommandTest, DeletedVellumFailsUntilTheRecentListDropsItsRow) {
  auto path = write_file(notes_dir() / "gone.txt", "v");
  auto document = grant(path);
  ASSERT_TRUE(track_file_if_absent(storage(), path, false).ok());
  ASSERT_EQ(set_last(testing::document_handle(document)), Json("ok"));
  // Deleted only after the row and the setting were written, so both outlive the file.
  fs::remove(path);

  Answer failed = call("get_last_active_document");
  ASSERT_TRUE(failed.is_error());
  EXPECT_EQ(failed.json, Json("Cannot inspect document: No such file or directory"));
  // Called for its side effect: listing recent files drops the row of the missing vellum. The
  // remembered path is then untracked, which answers null instead of an error.
  ASSERT_FALSE(call("get_recent_files").is_error());
  EXPECT_EQ(call("get_last_active_document").json, Json(nullptr));
}

TEST_F(LastActiveCommandTest, ASourceThatNoLongerMatchesIsAnError) {
  auto path = write_file(local_dir() / "moved.txt", "x");
  ASSERT_TRUE(track_file_if_absent(storage(), path, true).ok());
  ASSERT_TRUE(persist_app_setting(storage(), "last_active_file", path.string()).ok());
  // Makes the file's own folder the notes root. The row still says local while the path now lies
  // among the vellums, and this conflict is reported instead of granting the file under a new
  // source.
  ASSERT_TRUE(persist_app_setting(storage(), "notes_root", local_dir().string()).ok());
  EXPECT_EQ(call("get_last_active_document").json, Json("Tracked file no longer matches its authorized source."));
}

}  // namespace
}  // namespace tw::files
