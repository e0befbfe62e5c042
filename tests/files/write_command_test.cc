/*
 * Checks write_file_content from the request to the bytes on disk, with the state a save updates
 * on the way: the tracked row, the window's autosave entry and the recent files event. Simple
 * cases call the command and wait for its answer. The cases about waiting take the document's save
 * lock first, start the write, change something while it is queued, then release the lock and read
 * the answer.
 */
#include <gtest/gtest.h>

#include <thread>

#include "command/dispatcher.h"

#include "store/autosave_registry.h"
#include "store/save_coordinator.h"
#include "store/tracked_files.h"
#include "support/command_app.h"

namespace tw::files {
namespace {

namespace fs = std::filesystem;
using testing::CommandAppTest;
using testing::document_handle;

class WriteCommandTest : public CommandAppTest {
 protected:
  AutosaveRegistry& autosave() { return *app->state<AutosaveRegistry>(); }
  SaveCoordinator& coordinator() { return *app->state<SaveCoordinator>(); }

  // The format arguments default to null and are sent as explicit nulls, which the command treats
  // like left-out ones.
  static Json write_args(const AuthorizedDocument& document, const std::string& content, Json eol = nullptr,
                         Json encoding = nullptr) {
    Json args = document_handle(document);
    args["content"] = content;
    args["eol"] = std::move(eol);
    args["encoding"] = std::move(encoding);
    return args;
  }
  // Returns without waiting for the answer. The caller keeps the slot and calls wait() on it,
  // after releasing any lock the write needs.
  AnswerSlot start_write(const Json& args) {
    AnswerSlot slot;
    EXPECT_TRUE(dispatch_command(*app, make_request("write_file_content", args, slot)));
    return slot;
  }
  // Holds the document's save lock until the write under test waits behind it.
  SaveGuard hold_lock_until_a_writer_waits(const fs::path& canonical, const std::function<void()>& start) {
    // Taken before start() runs, so the write cannot get through first. The key uses the canonical
    // path, which must name the same lock as the one the command takes.
    auto guard = coordinator().lock_blocking(SaveKey::for_path(canonical));
    EXPECT_TRUE(guard.ok());
    auto lock = coordinator().save_lock_for_path(canonical);
    start();
    while (lock->waiting() == 0) std::this_thread::yield();
    // Hands the held lock to the caller; the write goes on only when that guard is released.
    return std::move(*guard);
  }
};

TEST_F(WriteCommandTest, EveryEncodingAndLineEndingThroughTheGrant) {
  struct Case {
    const char* encoding;
    const char* eol;
    std::string bytes;
  };
  // The text sent is an accented e, a line feed and an x. The letter is C3 A9 in UTF-8, the single
  // byte E9 in Windows-1252 and the unit 00E9 in UTF-16. The UTF-16 rows need explicit lengths
  // because of their zero bytes: 2 for the mark plus three units of 2 make 8, and the extra CR
  // makes 10.
  const Case cases[] = {
      {"utf-8", "lf", "\xC3\xA9\nx"},
      {"utf-8", "crlf", "\xC3\xA9\r\nx"},
      {"utf-8-bom", "lf", "\xEF\xBB\xBF\xC3\xA9\nx"},
      {"utf-8-bom", "crlf", "\xEF\xBB\xBF\xC3\xA9\r\nx"},
      {"utf-16le", "lf", std::string("\xFF\xFE\xE9\x00\n\x00x\x00", 8)},
      {"utf-16le", "crlf", std::string("\xFF\xFE\xE9\x00\r\x00\n\x00x\x00", 10)},
      {"utf-16be", "lf", std::string("\xFE\xFF\x00\xE9\x00\n\x00x", 8)},
      {"utf-16be", "crlf", std::string("\xFE\xFF\x00\xE9\x00\r\x00\n\x00x", 10)},
      {"windows-1252", "lf", "\xE9\nx"},
      {"windows-1252", "crlf", "\xE9\r\nx"},
  };
  auto path = write_file(local_dir() / "doc.txt", "old");
  auto document = grant(path);
  for (const Case& c : cases) {
    // One handle serves all rows, so a save must leave the grant and its generation valid for the
    // next one.
    Answer answer = call("write_file_content", write_args(document, "\xC3\xA9\nx", c.eol, c.encoding));
    ASSERT_FALSE(answer.is_error()) << answer.json.dump();
    EXPECT_EQ(read_bytes(path), c.bytes) << c.encoding << " " << c.eol;
    // The entry must take over the format just written, since later saves that leave it out fall
    // back on it.
    auto entry = autosave().snapshot("main");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(encoding_name(entry->encoding), c.encoding);
    EXPECT_EQ(line_ending_name(entry->line_ending), c.eol);
  }
}

TEST_F(WriteCommandTest, SavedDocumentIsDescribedTrackedBoundAndAnnounced) {
  auto path = write_file(local_dir() / "doc.md", "old");
  auto document = grant(path);
  Answer answer = call("write_file_content", write_args(document, "new"));
  ASSERT_FALSE(answer.is_error()) << answer.json.dump();
  EXPECT_EQ(answer.json.dump(), Json({{"documentId", document.document_id},
                                      {"generation", 1},
                                      {"displayPath", path.string()},
                                      {"fileName", "doc.md"},
                                      {"source", "local"},
                                      {"writable", true}})
                                    .dump());
  auto row = get_tracked_file(storage(), path);
  ASSERT_TRUE(row.ok() && row->has_value());
  EXPECT_EQ((*row)->source, "local");
  // The three bytes of "new": with no format given and no entry yet, no byte order mark is added.
  EXPECT_EQ((*row)->size_bytes, 3);
  auto entry = autosave().snapshot("main");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->document_id, document.document_id);
  EXPECT_EQ(entry->document_path, path);
  EXPECT_EQ(entry->language_hint, "auto");
  EXPECT_EQ(entry->source, DocumentSource::kLocal);
  // Exactly one event, so a save does not announce itself twice.
  ASSERT_EQ(events->events().size(), 1u);
  EXPECT_EQ(events->events()[0].event, "files://recent-updated");
  EXPECT_EQ(events->events()[0].payload, "saved");
  EXPECT_EQ(events->events()[0].window, "");
}

TEST_F(WriteCommandTest, LeftOutFormatComesFromTheWindowsEntry) {
  auto path = write_file(local_dir() / "doc.txt", "old");
  auto document = grant(path);
  // The entry holds a format unlike the one used without an entry, so the bytes below can only
  // come from it.
  autosave().insert_entry("main", document.canonical_path, DocumentSource::kLocal, "auto", document.document_id, 1,
                          LineEnding::kCrlf, TextEncoding::kUtf16Le);
  Json args = document_handle(document);
  args["content"] = "a\nb";  // eol and encoding left out
  ASSERT_FALSE(call("write_file_content", args).is_error());
  // The literal is split after \xFE because a hex escape runs on through hex digits and would
  // swallow the "a". The ten bytes are the mark, then a, CR, LF and b as two bytes each.
  EXPECT_EQ(read_bytes(path), std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10));

  // Without an entry: LF and UTF-8.
  autosave().remove_entry("main");
  ASSERT_FALSE(call("write_file_content", write_args(document, "a\nb")).is_error());
  EXPECT_EQ(read_bytes(path), "a\nb");
}

TEST_F(WriteCommandTest, RefusalsChangeNothingAndFreeTheLock) {
  auto path = write_file(local_dir() / "doc.txt", "old");
  auto document = grant(path);
  struct Case {
    Json args;
    std::string message;
  };
  // The third row sends C4 81, a letter Windows-1252 lacks, so the failure comes from encoding the
  // text and not from the arguments. The last row has generation 2 where the grant has 1.
  const Case cases[] = {
      {write_args(document, "x", "CRLF"), "Unsupported line ending: CRLF"},
      {write_args(document, "x", nullptr, "auto"), "Unsupported character encoding: auto"},
      {write_args(document, "\xC4\x81", nullptr, "windows-1252"),
       "Character 'ā' cannot be represented in Windows-1252. Nothing was saved."},
      {Json{{"documentId", document.document_id}, {"documentGeneration", 2}, {"content", "x"}},
       "Document authorization is invalid or expired."},
  };
  for (const Case& c : cases) {
    Answer answer = call("write_file_content", c.args);
    EXPECT_TRUE(answer.is_error());
    EXPECT_EQ(answer.json, Json(c.message));
  }
  EXPECT_EQ(read_bytes(path), "old");
  EXPECT_FALSE(get_tracked_file(storage(), path)->has_value());
  EXPECT_FALSE(autosave().snapshot("main").has_value());
  EXPECT_TRUE(events->events().empty());
  // A refusal that kept the lock would block later saves of this document.
  EXPECT_FALSE(coordinator().save_lock_for_path(document.canonical_path)->locked());
}

// A grant may name a path where no file exists yet. Its first save may only create the file; after
// that, the same grant may replace it.
TEST_F(WriteCommandTest, SaveAsCreatesTheFileOnceThenReplacesIt) {
  auto target = local_dir() / "new.txt";
  auto granted = register_document_path(registry(), "main", target, DocumentSource::kLocal,
                                        permissions_for_source(DocumentSource::kLocal));
  ASSERT_TRUE(granted.ok()) << granted.error().message;
  ASSERT_FALSE(call("write_file_content", write_args(*granted, "first")).is_error());
  EXPECT_EQ(read_bytes(target), "first");
  ASSERT_FALSE(call("write_file_content", write_args(*granted, "second")).is_error());
  EXPECT_EQ(read_bytes(target), "second");

  auto raced = local_dir() / "raced.txt";
  auto other = register_document_path(registry(), "main", raced, DocumentSource::kLocal,
                                      permissions_for_source(DocumentSource::kLocal));
  ASSERT_TRUE(other.ok());
  // The file appears between the grant and the first save, so that save must refuse and not
  // overwrite it.
  write_file(raced, "someone else's");
  EXPECT_EQ(call("write_file_content", write_args(*other, "mine")).json,
            Json("A file already exists at the new document path."));
  EXPECT_EQ(read_bytes(raced), "someone else's");
}

TEST_F(WriteCommandTest, WriteWaitsForTheSaveLockAndAuthorisesAgainUnderIt) {
  auto path = write_file(local_dir() / "doc.txt", "old");
  auto document = grant(path);
  AnswerSlot slot;
  SaveGuard held = hold_lock_until_a_writer_waits(document.canonical_path,
                                                  [&] { slot = start_write(write_args(document, "new")); });
  EXPECT_EQ(read_bytes(path), "old");  // nothing written while another writer holds the lock
  // Must come before slot.wait(): the write is queued behind this lock, and waiting first would
  // never end.
  held.release();
  ASSERT_FALSE(slot.wait().is_error());
  EXPECT_EQ(read_bytes(path), "new");

  // The grant moved to another file while the save waited.
  auto elsewhere = fs::canonical(write_file(local_dir() / "renamed.txt", "untouched"));
  held = hold_lock_until_a_writer_waits(document.canonical_path, [&] {
    slot = start_write(write_args(document, "newer"));
  });
  // The generation stays the same, so the handle still matches the grant and only a second look at
  // the path, made under the lock, can notice the move.
  DocumentGrant moved = registry().grant_copy(document.document_id).value();  // moved without a rename's new generation
  moved.canonical_path = elsewhere;
  registry().replace_grant_for_test(moved);
  held.release();
  EXPECT_EQ(slot.wait().json, Json("Document path changed while waiting to save."));
  EXPECT_EQ(read_bytes(path), "new");
  // Neither file may be written: not the old path the save was queued for, nor the one the grant
  // names now.
  EXPECT_EQ(read_bytes(elsewhere), "untouched");
}

TEST_F(WriteCommandTest, EditsReportedDuringTheSaveStayDirty) {
  auto path = write_file(notes_dir() / "vellum.txt", "old");
  auto document = grant(path);
  autosave().insert_entry("main", document.canonical_path, DocumentSource::kVellums, "auto", document.document_id, 1,
                          LineEnding::kLf, TextEncoding::kUtf8);
  // Edit 5 is the state whose text the write below carries.
  autosave().note_change("main", 5);
  AnswerSlot slot;
  SaveGuard held = hold_lock_until_a_writer_waits(document.canonical_path,
                                                  [&] { slot = start_write(write_args(document, "text of 5")); });
  // Reported while the write is queued, so the save has to remember the edit number it started
  // with. Taking the number at the end would record 7 as saved and lose the mark on the newer
  // edits.
  autosave().note_change("main", 7);
  held.release();
  Answer answer = slot.wait();
  ASSERT_FALSE(answer.is_error()) << answer.json.dump();
  EXPECT_EQ(answer.json["source"], "vellums");
  auto entry = autosave().snapshot("main");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->saved_generation, 5u);
  EXPECT_EQ(entry->edit_generation, 7u);
  // Saved is 5 and edited is 7, so the entry still needs saving although the write succeeded.
  EXPECT_TRUE(entry->dirty);

  // An entry bound to another document starts the saved one from zero.
  auto other = grant(write_file(notes_dir() / "other.txt", "o"));
  // Raises the count for the first document, so that a 9 carried over to the other one would show
  // up below.
  autosave().note_change("main", 9);
  ASSERT_FALSE(call("write_file_content", write_args(other, "o2")).is_error());
  entry = autosave().snapshot("main");
  EXPECT_EQ(entry->document_id, other.document_id);
  EXPECT_EQ(entry->saved_generation, 0u);
  EXPECT_EQ(entry->edit_generation, 0u);
}

}  // namespace
}  // namespace tw::files
