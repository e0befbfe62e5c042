/*
 * Drives the rename and delete commands end to end and checks that the file on disk, its tracking
 * row, its grant and the window's autosave entry all follow. Most tests create a document through
 * the fixture, send a command built from its handle, then compare the answer with the state left
 * behind. The two race tests hold the document's save lock first, so that a command and a later
 * write line up behind it in a known order. Two tests call the helpers below the commands
 * directly, to reach a taken target and a generation at its maximum.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "command/dispatcher.h"
#include "files/commands/rename_delete.h"
#include "files/document_fixture.h"
#include "store/paths.h"

namespace tw::files::test {
namespace {

namespace fs = std::filesystem;

class RenameDeleteTest : public DocumentCommandTest {
 protected:
  // The handle is built from the `document` passed in, not from the registry, so a copy kept from
  // before a rename sends its old generation.
  Answer rename(const AuthorizedDocument& document, const std::string& new_name) {
    Json args = handle(document);
    args["newName"] = new_name;
    return call("rename_file", args);
  }
  Answer remove(const AuthorizedDocument& document) { return call("delete_file", handle(document)); }

  // Returns without waiting for the answer, so a test can look at the state while the command is
  // still blocked. The caller collects the answer later with wait() on the slot.
  AnswerSlot start(const std::string& command, const Json& args) {
    AnswerSlot slot;
    EXPECT_TRUE(dispatch_command(*app, make_request(command, args, slot)));
    return slot;
  }

  // Ties the autosave entry of window "main" to the document's present path and generation. These
  // are the values a rename has to update and a delete has to clear.
  void bind_entry(const AuthorizedDocument& document) {
    autosave().insert_entry("main", document.canonical_path, DocumentSource::kVellums, "auto", document.document_id,
                            document.generation, LineEnding::kLf, TextEncoding::kUtf8);
  }

  // A writer already holds the document's save lock: `command` is started and waits behind it, and a
  // write of "late" through the document's current handle queues up after that.
  struct Queued {
    // Keeps the save lock held until the test calls release(); up to then neither queued command
    // can get past it.
    SaveGuard writer;
    AnswerSlot command;
    AnswerSlot late_write;
  };
  // The order is what makes the race repeatable: take the lock, start the command, wait until it
  // is queued, and only then send the write. Without the first wait the write could enter the
  // queue ahead of the command. The write's handle is made while the command is still blocked, so
  // it carries the generation from before the rename or delete.
  Queued queue_behind_a_writer(const AuthorizedDocument& document, const std::string& command, Json args) {
    auto writer = coordinator().lock_blocking(SaveKey::for_path(document.canonical_path));
    EXPECT_TRUE(writer.ok());
    // Looked up by the same path as the guard above, so waiting() counts those queued behind that
    // writer: 1 once the command is in line, 2 once the write is.
    auto lock = coordinator().save_lock_for_path(document.canonical_path);
    AnswerSlot started = start(command, args);
    while (lock->waiting() < 1) std::this_thread::yield();
    Json write = handle(document);
    write["content"] = "late";
    AnswerSlot late = start("write_file_content", write);
    while (lock->waiting() < 2) std::this_thread::yield();
    return {std::move(*writer), std::move(started), std::move(late)};
  }
};

TEST_F(RenameDeleteTest, RenameMovesTheFileItsRowItsGrantAndTheWindowsEntry) {
  auto document = vellum("ideas.md", "# ideas");
  bind_entry(document);
  // The outer spaces and the one before the extension go, and the slash in the stem becomes a
  // dash: "  my/notes .md " ends up as "my-notes.md".
  Answer answer = rename(document, "  my/notes .md ");
  ASSERT_FALSE(answer.is_error()) << answer.json;

  const fs::path moved = document.canonical_path.parent_path() / "my-notes.md";
  EXPECT_EQ(answer.json.dump(), Json({{"documentId", document.document_id},
                                      {"generation", 2},
                                      {"displayPath", moved.string()},
                                      {"fileName", "my-notes.md"},
                                      {"source", "vellums"},
                                      {"writable", true}})
                                    .dump());
  EXPECT_FALSE(fs::exists(document.canonical_path));
  EXPECT_EQ(read_bytes(moved), "# ideas");

  EXPECT_FALSE(is_tracked(document.canonical_path));
  auto row = get_tracked_file(storage(), moved);
  ASSERT_TRUE(row.ok() && row->has_value());
  EXPECT_EQ((*row)->file_name, "my-notes.md");
  EXPECT_EQ((*row)->source, "vellums");
  EXPECT_EQ((*row)->language, language_for_file_name(moved));

  DocumentGrant moved_grant = grant_of(document.document_id);
  EXPECT_EQ(moved_grant.canonical_path, moved);
  EXPECT_EQ(moved_grant.generation, 2u);
  // `document` still says generation 1 while the grant is now at 2, so the old handle is refused
  // although its id lives on.
  EXPECT_EQ(error_of(call("reveal_document", handle(document))), "Document authorization is invalid or expired.");
  // Asking for the new file again in this window finds the moved grant.
  EXPECT_EQ(grant(moved).document_id, document.document_id);

  auto entry = autosave().snapshot("main");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->document_path, moved);
  EXPECT_EQ(entry->document_generation, 2u);
  EXPECT_EQ(event_names(), std::vector<std::string>{"files://recent-updated"});
  EXPECT_TRUE(events->events()[0].payload.is_null());
}

TEST_F(RenameDeleteTest, RenameToTheCurrentNameChangesNothing) {
  auto document = vellum("ideas.md");
  // The spaces are trimmed before the names are compared, so this counts as the current name: no
  // new generation, no numbered copy and no event.
  Answer answer = rename(document, " ideas.md ");
  ASSERT_FALSE(answer.is_error()) << answer.json;
  EXPECT_EQ(answer.json["generation"], 1);
  EXPECT_EQ(grant_of(document.document_id).generation, 1u);
  EXPECT_TRUE(fs::exists(document.canonical_path));
  EXPECT_TRUE(events->events().empty());
}

TEST_F(RenameDeleteTest, TakenNamesAreNumberedAndANameWithoutDotHasNoExtension) {
  write_file(notes_dir() / "b.txt", "");
  write_file(notes_dir() / "b-2.txt", "");
  auto first = vellum("a.txt");
  Answer numbered = rename(first, "b.txt");
  ASSERT_FALSE(numbered.is_error()) << numbered.json;
  // Numbering starts at 2 and takes the first free name: b.txt and b-2.txt exist, so b-3.txt is
  // next.
  EXPECT_EQ(numbered.json["fileName"], "b-3.txt");

  auto second = vellum("c.txt");
  Answer bare = rename(second, "plain");
  ASSERT_FALSE(bare.is_error()) << bare.json;
  EXPECT_EQ(bare.json["fileName"], "plain");
  EXPECT_TRUE(fs::is_regular_file(notes_dir() / "plain"));
}

TEST_F(RenameDeleteTest, InvalidNamesAreRefusedAndNothingMoves) {
  auto document = vellum("ideas.md");
  // A separator after the dot is refused, unlike one in the stem, which a rename turns into a
  // dash. "***.txt" counts as empty because nothing usable is left of its stem.
  const std::pair<const char*, const char*> cases[] = {
      {"", "File name cannot be empty."},
      {"***.txt", "File name cannot be empty."},
      {"a.b/c", "File name cannot contain path separators."},
      {"a.b\\c", "File name cannot contain path separators."},
      {"a.b\x01", "File name contains invalid characters."},
      {"a.b\x7f", "File name contains invalid characters."},
  };
  for (const auto& [name, message] : cases) EXPECT_EQ(error_of(rename(document, name)), message) << name;
  EXPECT_TRUE(fs::exists(document.canonical_path));
  EXPECT_EQ(grant_of(document.document_id).generation, 1u);
}

TEST_F(RenameDeleteTest, LocalFilesAreNeitherRenamedNorDeleted) {
  auto document = local("todo.txt");
  EXPECT_EQ(error_of(rename(document, "x.txt")), "This document grant does not allow that operation.");
  EXPECT_EQ(error_of(remove(document)), "This document grant does not allow that operation.");

  // A local file's grant that does carry the manage permission still meets the source check.
  auto managed = issue_document_grant(registry(), "other", document.canonical_path, DocumentSource::kLocal,
                                      {true, true, true});
  ASSERT_TRUE(managed.ok());
  // The grant was issued to window "other", so the call has to come from there to get as far as
  // the source check.
  EXPECT_EQ(error_of(call("rename_file", {{"documentId", managed->document_id}, {"documentGeneration", 1},
                                          {"newName", "x.txt"}}, "other")),
            "Rename is only available for managed vellum files.");
  EXPECT_EQ(error_of(call("delete_file", handle(*managed), "other")),
            "Delete is only available for managed vellum files.");
  EXPECT_TRUE(fs::exists(document.canonical_path));
}

TEST_F(RenameDeleteTest, RenameWaitsForTheSaveLockAndAWriteQueuedBehindItFails) {
  auto document = vellum("race.md", "before");
  Json args = handle(document);
  args["newName"] = "after.md";
  Queued queued = queue_behind_a_writer(document, "rename_file", args);
  EXPECT_FALSE(queued.command.ready());
  EXPECT_TRUE(fs::exists(document.canonical_path));

  // The rename is first in line and raises the generation to 2; the write then gets the lock with
  // generation 1. It was queued while its handle was still current, so its refusal shows that the
  // grant is checked after the lock is obtained.
  queued.writer.release();
  Answer renamed = queued.command.wait();
  ASSERT_FALSE(renamed.is_error()) << renamed.json;
  EXPECT_EQ(error_of(queued.late_write.wait()), "Document authorization is invalid or expired.");
  EXPECT_FALSE(fs::exists(document.canonical_path));  // the old name never comes back
  EXPECT_EQ(read_bytes(notes_dir() / "after.md"), "before");
}

// Calling the helper directly skips the numbering that would otherwise pick a free name. A plain
// POSIX rename would silently replace the target, so the move itself has to fail when one exists.
TEST_F(RenameDeleteTest, AFileAtTheTargetIsNeverReplaced) {
  auto from = write_file(local_dir() / "from.txt", "mine");
  auto taken = write_file(local_dir() / "taken.txt", "theirs");
  Status moved = rename_file_blocking(from, taken);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().message, "File exists");
  EXPECT_EQ(read_bytes(from), "mine");
  EXPECT_EQ(read_bytes(taken), "theirs");
}

TEST_F(RenameDeleteTest, DeleteRemovesTheFileItsRowItsGrantAndItsEntry) {
  auto document = vellum("gone.md");
  bind_entry(document);
  Answer answer = remove(document);
  ASSERT_FALSE(answer.is_error()) << answer.json;
  EXPECT_TRUE(answer.json.is_null());
  EXPECT_FALSE(fs::exists(document.canonical_path));
  EXPECT_FALSE(is_tracked(document.canonical_path));
  EXPECT_FALSE(is_granted(document.document_id));
  EXPECT_FALSE(autosave().snapshot("main").has_value());
  // The grant went with the file, so a second delete fails on authorization rather than on a
  // missing file.
  EXPECT_EQ(error_of(remove(document)), "Document authorization is invalid or expired.");
  EXPECT_EQ(event_names(), std::vector<std::string>{"files://recent-updated"});

  // An entry bound to another document stays.
  auto kept = vellum("kept.md");
  auto deleted = vellum("other.md");
  bind_entry(kept);
  ASSERT_FALSE(remove(deleted).is_error());
  auto entry = autosave().snapshot("main");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->document_id, kept.document_id);
}

TEST_F(RenameDeleteTest, DeleteWaitsForTheSaveLockAndAWriteQueuedBehindItCannotRecreateTheFile) {
  auto document = vellum("race.md");
  Queued queued = queue_behind_a_writer(document, "delete_file", handle(document));
  EXPECT_FALSE(queued.command.ready());
  EXPECT_TRUE(fs::exists(document.canonical_path));

  queued.writer.release();
  ASSERT_FALSE(queued.command.wait().is_error());
  // Here the grant is gone altogether instead of moved to a new generation, and the write is
  // turned away before it can create the path again.
  EXPECT_EQ(error_of(queued.late_write.wait()), "Document authorization is invalid or expired.");
  EXPECT_FALSE(fs::exists(document.canonical_path));
}

TEST_F(RenameDeleteTest, ReissuedGenerationSaturates) {
  auto document = vellum("a.md");
  // Puts the stored grant at the largest 64-bit value, which no test could reach by renaming. One
  // more step would wrap to 0, so the reissue has to stay at the maximum.
  DocumentGrant at_limit = registry().grant_copy(document.document_id).value();
  at_limit.generation = std::numeric_limits<std::uint64_t>::max();
  registry().replace_grant_for_test(at_limit);
  auto reissued = reissue_renamed_grant(registry(), "main", document.document_id,
                                        std::numeric_limits<std::uint64_t>::max(), document.canonical_path);
  ASSERT_TRUE(reissued.ok()) << reissued.error().message;
  EXPECT_EQ(reissued->generation, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace tw::files::test
