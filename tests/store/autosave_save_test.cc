/*
 * Follows text from the page or from a CSV table to a file, through the ways a window saves: an
 * answered content request, a flush before a switch, a flush before closing and the explicit save
 * of untitled text. A save looks up the window's entry, takes a lock for the path or window,
 * checks the grant and the notes folder, and then replaces or creates the file and updates the
 * entry. Several tests hold such a lock from the test thread to change the grant, path or table
 * while a command is waiting.
 */
#include <gtest/gtest.h>

#include <thread>

#include "files/atomic_write.h"
#include "langnaming/naming.h"
#include "store/autosave_fixture.h"
#include "store/autosave_vellum.h"
#include "store/tracked_files.h"

namespace tw {
namespace {

using testing::AutosaveTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr const char* kInvalid = "Document authorization is invalid or expired.";
constexpr const char* kMismatch = "Autosave authorization no longer matches the active vellum.";

class AutosaveSubmitTest : public AutosaveTest {};

TEST_F(AutosaveSubmitTest, OnlyTheOutstandingRequestIsTakenAndADuplicateSavesOnce) {
  auto doc = vellum("a.md", "disk");
  open_and_edit(doc, 2);
  // No request has been opened, so the text is dropped. The answer is still no error, because a
  // late or repeated submission is normal for the page.
  EXPECT_FALSE(submit(1, 2, "unasked").is_error());
  EXPECT_EQ(read(doc.canonical_path), "disk");
  // Opening a request makes its id the one that will be accepted; id + 1 below is refused as
  // quietly as an unasked submission.
  auto id = request();
  EXPECT_FALSE(submit(id + 1, 2, "other id").is_error());
  EXPECT_EQ(read(doc.canonical_path), "disk");
  EXPECT_FALSE(submit(id, 2, "answer").is_error());
  EXPECT_EQ(read(doc.canonical_path), "answer");
  EXPECT_EQ(entry().saved_generation, 2u);
  EXPECT_FALSE(entry().saving);
  // The first answer closed the request, so the same id no longer matches and the text "duplicate"
  // never reaches the file.
  EXPECT_FALSE(submit(id, 2, "duplicate").is_error());
  EXPECT_EQ(read(doc.canonical_path), "answer");
  auto row = get_tracked_file(*storage, doc.canonical_path);
  ASSERT_TRUE(row.ok() && row->has_value());
  EXPECT_EQ((*row)->source, "vellums");
  // Four submissions were sent but one wrote, so one update of the recent files is announced.
  EXPECT_THAT(events_named(kRecentUpdatedEvent), SizeIs(1));
}

TEST_F(AutosaveSubmitTest, UntitledTextBecomesOneVellumAndEmptyTextNone) {
  open_untitled();
  edit(1);
  // An empty untitled document counts as saved without a file, so generation 1 is settled and no
  // request would open for it again.
  EXPECT_FALSE(submit(request(), 1, "").is_error());
  EXPECT_EQ(entry().saved_generation, 1u);
  EXPECT_THAT(notes_files(), IsEmpty());
  EXPECT_THAT(events_named(kDocumentCreatedEvent), IsEmpty());

  edit(2);
  EXPECT_FALSE(submit(request(), 2, "# Shopping list\n\nmilk\n").is_error());
  ASSERT_THAT(notes_files(), SizeIs(1));
  auto created = events_named(kDocumentCreatedEvent);
  ASSERT_THAT(created, SizeIs(1));
  const Json& payload = created[0].payload;
  auto path = notes / notes_files()[0];
  EXPECT_EQ(payload["path"], path.string());
  EXPECT_EQ(payload["documentId"], entry().document_id.value());
  EXPECT_EQ(payload["documentGeneration"], 1);
  // The expected language is computed with the naming function itself, so this checks that the
  // payload carries its result and not what the result is.
  EXPECT_EQ(payload["detectedLanguage"], langnaming::suggest_name("# Shopping list\n\nmilk\n", "auto").language);
  EXPECT_EQ(created[0].window, "");
  EXPECT_EQ(entry().document_path, path);
  EXPECT_EQ(entry().saved_generation, 2u);

  // The entry has been bound to the new file by the second submission, which sends this one down
  // the path of an ordinary vellum.
  edit(3);
  EXPECT_FALSE(submit(request(), 3, "# Shopping list\n\nmilk, eggs\n").is_error());
  EXPECT_THAT(notes_files(), SizeIs(1)) << "the second request writes the vellum in place";
  EXPECT_EQ(read(path), "# Shopping list\n\nmilk, eggs\n");
  EXPECT_THAT(events_named(kDocumentCreatedEvent), SizeIs(1));
}

TEST_F(AutosaveSubmitTest, RenameWhileWaitingMovesTheWriteToTheNewPath) {
  auto doc = vellum("old.md", "disk");
  open_and_edit(doc, 1);
  auto id = request();
  // Holding the lock of the old path stops the submission after it has picked that path and before
  // it writes.
  auto held = saves().lock_blocking(SaveKey::for_path(doc.canonical_path));
  ASSERT_TRUE(held.ok());
  auto pending = start("autosave_submit_content", {{"requestId", id}, {"generation", 1}, {"content", "text"}});
  // The waiting count shows when the command is queued on the lock. Renaming before that moment
  // would let it pick the new path from the start and prove nothing.
  auto lock = saves().save_lock_for_path(doc.canonical_path);
  while (lock->waiting() == 0) std::this_thread::yield();

  // What renaming does: the file, the grant (new path, generation + 1) and the window's binding move.
  auto renamed = notes / "new.md";
  std::filesystem::rename(doc.canonical_path, renamed);
  // The grant moves from the old generation to the next, and the entry has to follow with the same
  // number; a difference between the two would be refused as a stale grant.
  ASSERT_TRUE(documents().move_renamed_grant("main", doc.document_id, doc.generation, renamed));
  registry().follow_rename("main", doc.document_id, renamed, doc.generation + 1);
  held->release();
  lock.reset();

  EXPECT_FALSE(pending.wait().is_error());
  EXPECT_EQ(read(renamed), "text");
  // A write to the path chosen before the wait would have brought the old file back, as a missing
  // vellum is written anew.
  EXPECT_FALSE(std::filesystem::exists(doc.canonical_path));
}

TEST_F(AutosaveSubmitTest, AuthorisationFailuresAreAnsweredAndRecorded) {
  // Each spoil function breaks one link between the entry, its grant and the notes folder after
  // the request has been opened. They capture nothing and work through the reference, so they fit
  // a plain function pointer.
  struct Case {
    const char* what;
    void (*spoil)(AutosaveSubmitTest&, const AuthorizedDocument&);
    const char* message;
  };
  const Case cases[] = {
      {"revoked grant",
       [](AutosaveSubmitTest& t, const AuthorizedDocument& d) { t.documents().revoke("main", d.document_id); },
       kInvalid},
      {"stale generation",
       [](AutosaveSubmitTest& t, const AuthorizedDocument& d) {
         // renamed in place: the handle's generation is one behind
         ASSERT_TRUE(t.documents().move_renamed_grant("main", d.document_id, d.generation, d.canonical_path));
       },
       kInvalid},
      {"grant names another file",
       [](AutosaveSubmitTest& t, const AuthorizedDocument& d) {
         // The entry now names other.md, while the id it holds still belongs to the first
         // document.
         t.registry().bind_document("main", t.vellum("other.md").canonical_path, d.document_id, d.generation);
       },
       kMismatch},
      {"grant is not a vellum's",
       [](AutosaveSubmitTest& t, const AuthorizedDocument& d) {
         // The entry keeps its id, so this case relies on a second registration of the same path
         // changing the source of the grant already held.
         t.documents().register_document("main", d.canonical_path, DocumentSource::kLocal, d.permissions, true);
       },
       kMismatch},
      {"notes folder moved",
       [](AutosaveSubmitTest& t, const AuthorizedDocument&) {
         std::filesystem::create_directories(t.tmp.path() / "elsewhere");
         // The file itself stays where it was; only the setting moves, which leaves the vellum
         // outside the notes folder.
         ASSERT_TRUE(persist_app_setting(*t.storage, "notes_root", (t.tmp.path() / "elsewhere").string()).ok());
       },
       "Managed document escaped the authorized notes root."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts the setting back, so the case that moves the notes folder can stand anywhere in the
    // table.
    ASSERT_TRUE(persist_app_setting(*storage, "notes_root", notes.string()).ok());
    auto doc = vellum("doc" + std::to_string(n++) + ".md", "disk");
    open_and_edit(doc, 4);
    // Opened before the spoiling, so the submission is the expected one and gets as far as the
    // authorisation checks instead of being dropped.
    auto id = request();
    c.spoil(*this, doc);
    EXPECT_EQ(submit(id, 4, "text").json, c.message);
    EXPECT_EQ(read(doc.canonical_path), "disk");
    // The failure is kept at the generation that was submitted, so a newer edit can clear it.
    EXPECT_EQ(entry().failed_generation, 4u);
    EXPECT_EQ(entry().failure_message, c.message);
    EXPECT_FALSE(entry().saving);
  }
  EXPECT_THAT(events_named(kSaveFailedEvent), IsEmpty()) << "only the worker's CSV saves announce failures";
}

// The guard every write of a bound vellum passes (submission, switch and close flushes, the worker's
// table saves, the explicit save): each refusal has its kind, by which callers word their answer.
TEST_F(AutosaveSubmitTest, TheVellumWriteGuardRefusesByKind) {
  using enum VellumWriteRefusal;
  // The guard is called directly and no entry is made here. The path that spoil returns stands in
  // for the one an entry would be bound to.
  struct Case {
    const char* what;
    // Spoils the grant or the folder; returns the path the entry is bound to.
    std::filesystem::path (*spoil)(AutosaveSubmitTest&, const AuthorizedDocument&);
    std::optional<VellumWriteRefusal> refusal;  // none: allowed
    const char* message;
  };
  const Case cases[] = {
      {"the bound vellum", [](AutosaveSubmitTest&, const AuthorizedDocument& d) { return d.canonical_path; },
       std::nullopt, ""},
      {"revoked grant",
       [](AutosaveSubmitTest& t, const AuthorizedDocument& d) {
         // Revoked and stale grants share a kind and a message: in neither case does the id with
         // its generation lead to a document.
         t.documents().revoke("main", d.document_id);
         return d.canonical_path;
       },
       kUnauthorized, kInvalid},
      {"stale generation",
       [](AutosaveSubmitTest& t, const AuthorizedDocument& d) {
         EXPECT_TRUE(t.documents().move_renamed_grant("main", d.document_id, d.generation, d.canonical_path));
         return d.canonical_path;
       },
       kUnauthorized, kInvalid},
      {"notes folder moved",
       [](AutosaveSubmitTest& t, const AuthorizedDocument& d) {
         std::filesystem::create_directories(t.tmp.path() / "elsewhere");
         EXPECT_TRUE(persist_app_setting(*t.storage, "notes_root", (t.tmp.path() / "elsewhere").string()).ok());
         return d.canonical_path;
       },
       kOutsideNotes, "Managed document escaped the authorized notes root."},
      {"entry bound to another file",
       [](AutosaveSubmitTest& t, const AuthorizedDocument&) { return t.vellum("other.md").canonical_path; }, kMoved,
       kMismatch},
      {"grant is not a vellum's",
       [](AutosaveSubmitTest& t, const AuthorizedDocument& d) {
         // The path still agrees with the grant, so it is the source alone that leads to kMoved.
         t.documents().register_document("main", d.canonical_path, DocumentSource::kLocal, d.permissions, true);
         return d.canonical_path;
       },
       kMoved, kMismatch},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(persist_app_setting(*storage, "notes_root", notes.string()).ok());
    auto doc = vellum("guarded" + std::to_string(n++) + ".md", "disk");
    const std::filesystem::path bound = c.spoil(*this, doc);
    auto target = guard_vellum_write(documents(), *storage, "main", doc.document_id, doc.generation, bound);
    if (!c.refusal) {
      ASSERT_TRUE(target.ok()) << target.error().message;
      EXPECT_EQ(target->document.canonical_path, doc.canonical_path);
      // The file exists, so the guard does not ask for it to be created again.
      EXPECT_FALSE(target->recreate);
      continue;
    }
    ASSERT_FALSE(target.ok());
    EXPECT_EQ(target.error().kind, *c.refusal);
    EXPECT_EQ(target.error().message, c.message);
  }
  // Looks at the first file, whose write the guard allowed, as that is where a write would show.
  EXPECT_EQ(read(notes / "guarded0.md"), "disk") << "the guard writes nothing";
}

TEST_F(AutosaveSubmitTest, AVellumDeletedByAnotherProgramIsWrittenAnew) {
  auto doc = vellum("gone.md", "disk");
  open_and_edit(doc, 1);
  // Only the file goes; the grant and the folder remain, and that is enough for the text to be
  // saved.
  std::filesystem::remove(doc.canonical_path);
  EXPECT_FALSE(submit(request(), 1, "kept").is_error());
  EXPECT_EQ(read(doc.canonical_path), "kept");
  // A second save goes through the same grant, which shows that it accepts the file newly made at
  // its path.
  edit(2);
  EXPECT_FALSE(submit(request(), 2, "kept again").is_error()) << "the grant holds the file again";
  EXPECT_EQ(read(doc.canonical_path), "kept again");
}

// The vellum's own file and its folder are both gone: the answer names the folder, as the user knows it.
TEST_F(AutosaveSubmitTest, AVanishedNotesFolderIsNamedAndNotMadeAgain) {
  auto doc = vellum("gone.md", "disk");
  open_and_edit(doc, 1);
  // Takes the folder away together with the file. Writing the vellum anew must not create the
  // folder, which may just be out of reach for now.
  std::filesystem::remove_all(notes);
  EXPECT_EQ(submit(request(), 1, "kept").json, kNotesFolderGoneMessage);
  EXPECT_FALSE(std::filesystem::exists(notes));
  EXPECT_EQ(entry().failed_generation, 1u);
}

class AutosaveSwitchFlushTest : public AutosaveTest {
 protected:
  // Unlike a submission, this flush carries no request id: the page sends its text unasked before
  // it opens something else.
  Answer flush(const std::string& content, std::uint64_t generation) {
    return call("autosave_flush_before_switch", {{"content", content}, {"generation", generation}});
  }
};

TEST_F(AutosaveSwitchFlushTest, WritesUnsavedEditsThenRemovesTheEntry) {
  EXPECT_FALSE(flush("x", 1).is_error()) << "no entry";

  auto clean = vellum("clean.md", "disk");
  // Generation 0 makes the entry clean, so the text handed over is ignored and the entry simply
  // goes.
  open_and_edit(clean, 0);
  EXPECT_FALSE(flush("ignored", 0).is_error());
  EXPECT_EQ(read(clean.canonical_path), "disk");
  EXPECT_FALSE(has_entry());

  auto dirty = vellum("dirty.md", "disk");
  open_and_edit(dirty, 3);
  EXPECT_FALSE(flush("edited", 3).is_error());
  EXPECT_EQ(read(dirty.canonical_path), "edited");
  EXPECT_FALSE(has_entry());

  open_untitled();
  edit(1);
  // Empty untitled text leaves no file: the folder still holds clean.md and dirty.md, and the next
  // flush adds the third.
  EXPECT_FALSE(flush("", 1).is_error());
  EXPECT_FALSE(has_entry());
  EXPECT_THAT(notes_files(), SizeIs(2));

  open_untitled();
  edit(1);
  EXPECT_FALSE(flush("fn main() {}\n", 1).is_error());
  EXPECT_FALSE(has_entry());
  EXPECT_THAT(notes_files(), SizeIs(3));
  EXPECT_THAT(events_named(kDocumentCreatedEvent), SizeIs(1));
}

TEST_F(AutosaveSwitchFlushTest, AFailureLeavesTheEntryAsItWas) {
  auto doc = vellum("a.md", "disk");
  open_and_edit(doc, 3);
  documents().revoke("main", doc.document_id);
  // The refused flush reports its error to the caller and does not mark the entry as failed, in
  // contrast to a refused submission. The edit of generation 3 stays unsaved over 0, so it can be
  // saved later.
  EXPECT_EQ(flush("edited", 3).json, kInvalid);
  AutosaveEntry e = entry();
  EXPECT_EQ(e.edit_generation, 3u);
  EXPECT_EQ(e.saved_generation, 0u);
  EXPECT_FALSE(e.failed_generation);
}

TEST_F(AutosaveSwitchFlushTest, CsvModeWritesTheTablesTextAndADeletedVellumIsWrittenAnew) {
  auto doc = vellum("t.csv", "a\n");
  open_and_edit(doc, 2);
  ASSERT_FALSE(call("autosave_set_csv_mode", {{"active", true}}).is_error());
  // In CSV mode the table is the document, so its text is expected on disk and the editor text
  // given to the flush is passed over.
  set_csv_table("main", 7, "a\nfrom the table\n");
  std::filesystem::remove(doc.canonical_path);
  EXPECT_FALSE(flush("editor text", 2).is_error());
  EXPECT_EQ(read(doc.canonical_path), "a\nfrom the table\n");
  EXPECT_FALSE(has_entry());
}

class AutosaveCloseTest : public AutosaveTest {
 protected:
  // Moves the manual clock one close-flush tick at a time until the answer arrives.
  Answer tick_until_answered(AnswerSlot& slot, int* ticks = nullptr) {
    int n = 0;
    while (!slot.ready()) {
      // Time may move only once the closing command sleeps on the clock, or a tick would be lost.
      // The answer can also arrive between the loop's test and this wait, which is why either
      // outcome will do.
      EXPECT_TRUE(clock->wait_for_tasks(1) || slot.ready());
      if (slot.ready()) break;
      advance_ms(50);
      ++n;
      // After a tick the command either sleeps again or answers. This gives it up to 1000 waits of
      // a millisecond to do one of the two, so an answer already on its way is not counted as
      // needing another tick.
      for (int spin = 0; spin < 1000 && !slot.ready(); ++spin) {
        if (clock->wait_for_tasks(1, std::chrono::milliseconds(1))) break;
      }
    }
    if (ticks) *ticks = n;
    return slot.wait();
  }
  std::uint64_t flush_request_id() {
    // The command runs on its own thread, so this waits in real time for its request; the latest
    // event is the one that belongs to this close.
    EXPECT_TRUE(events->wait_for_event(kFlushBeforeCloseEvent, std::chrono::seconds(30)));
    return events_named(kFlushBeforeCloseEvent).back().payload["requestId"].get<std::uint64_t>();
  }
};

TEST_F(AutosaveCloseTest, NothingToSaveClosesAtOnce) {
  EXPECT_FALSE(call("prepare_close").is_error());  // no entry
  auto doc = vellum("a.md");
  open_and_edit(doc, 0);
  EXPECT_FALSE(call("prepare_close").is_error());  // clean
  std::ofstream(tmp.path() / "local.txt") << "x";
  auto local = issue_document_grant(documents(), "main", tmp.path() / "local.txt", DocumentSource::kLocal,
                                    permissions_for_source(DocumentSource::kLocal));
  // Five unsaved edits do not hold up the close, and no text is asked for: autosave does not write
  // local files.
  open_and_edit(*local, 5);
  EXPECT_FALSE(call("prepare_close").is_error());  // a local file's edits are the user's to save
  EXPECT_FALSE(has_entry());
  EXPECT_THAT(windows.destroyed(), ElementsAre("main", "main", "main"));
  EXPECT_THAT(events_named(kFlushBeforeCloseEvent), IsEmpty());
}

TEST_F(AutosaveCloseTest, ThePagesAnswerIsSavedThenTheWindowCloses) {
  open_untitled();
  edit(2);
  // The failure has the same generation as the unsaved edit. A close that went by the mere
  // presence of a failure would refuse here, although its own save succeeds.
  registry().record_failure("main", 2, "an older failure");  // recorded before the close
  auto slot = start("prepare_close");
  auto id = flush_request_id();
  EXPECT_FALSE(submit(id, 2, "closing text\n").is_error());
  EXPECT_THAT(windows.destroyed(), IsEmpty()) << "destroyed only after the check";
  int ticks = 0;
  EXPECT_FALSE(tick_until_answered(slot, &ticks).is_error());
  // The text is saved before time moves, so the first check after 50 ms already finds the entry
  // clean.
  EXPECT_EQ(ticks, 1);
  EXPECT_THAT(windows.destroyed(), ElementsAre("main"));
  EXPECT_FALSE(has_entry());
  EXPECT_THAT(notes_files(), SizeIs(1));
}

TEST_F(AutosaveCloseTest, CsvModeWithoutAnyTableSavesThePagesText) {
  auto doc = vellum("t.csv", "a\n");
  open_and_edit(doc, 2);
  // CSV mode alone does not make the table the source: none was ever shown, so the page is still
  // asked.
  ASSERT_FALSE(call("autosave_set_csv_mode", {{"active", true}}).is_error());
  auto slot = start("prepare_close");
  auto id = flush_request_id();
  EXPECT_FALSE(submit(id, 2, "a\nb\n").is_error());
  EXPECT_FALSE(tick_until_answered(slot).is_error());
  EXPECT_THAT(windows.destroyed(), ElementsAre("main"));
  EXPECT_EQ(read(doc.canonical_path), "a\nb\n");
}

TEST_F(AutosaveCloseTest, AFailedSaveRefusesTheCloseWithItsMessage) {
  auto doc = vellum("a.md");
  open_and_edit(doc, 2);
  auto slot = start("prepare_close");
  auto id = flush_request_id();
  // Revoked after the page was asked, so the failure arises in the submission and the waiting
  // close has to learn of it from the entry.
  documents().revoke("main", doc.document_id);
  EXPECT_EQ(submit(id, 2, "text").json, kInvalid);
  // The close answers with the message of the failed submission, and window and entry stay for
  // another attempt.
  EXPECT_EQ(tick_until_answered(slot).json, kInvalid);
  EXPECT_THAT(windows.destroyed(), IsEmpty());
  EXPECT_TRUE(has_entry());
}

TEST_F(AutosaveCloseTest, NoAnswerWithinThreeSecondsKeepsTheWindow) {
  auto doc = vellum("a.md", "disk");
  open_and_edit(doc, 2);
  auto slot = start("prepare_close");
  auto id = flush_request_id();
  int ticks = 0;
  EXPECT_EQ(tick_until_answered(slot, &ticks).json,
            "Tarnwick could not finish saving this vellum. The window was kept open.");
  // 60 ticks of 50 ms make 3,000 ms.
  EXPECT_EQ(ticks, 60) << "checks every 50 ms, gives up at 3,000 ms";
  EXPECT_THAT(windows.destroyed(), IsEmpty());
  EXPECT_TRUE(has_entry());
  // Giving up closes the request, and that is why the submission below no longer matches it and
  // writes nothing.
  EXPECT_FALSE(entry().saving);
  EXPECT_FALSE(submit(id, 2, "late").is_error());
  EXPECT_EQ(read(doc.canonical_path), "disk") << "a late answer is ignored";
}

TEST_F(AutosaveCloseTest, CsvTableIsWrittenWithoutAskingThePage) {
  auto doc = vellum("t.csv", "a\n");
  open_and_edit(doc, 2);
  ASSERT_FALSE(call("autosave_set_csv_mode", {{"active", true}}).is_error());
  registry().note_csv_table_shown("main");  // a table was shown and is gone
  // Once a table has been shown the page's text is no longer a substitute, so without a table the
  // close is refused rather than saving something else.
  EXPECT_EQ(call("prepare_close").json, "Could not serialize the CSV table before closing.");
  EXPECT_TRUE(has_entry());

  set_csv_table("main", 5, "a\n1\n");
  // Holds the close back after it has chosen the path t.csv, so that table and path can both
  // change before it writes.
  auto held = saves().lock_blocking(SaveKey::for_path(doc.canonical_path));
  auto slot = start("prepare_close");
  auto lock = saves().save_lock_for_path(doc.canonical_path);
  while (lock->waiting() == 0) std::this_thread::yield();
  // While the close waits: the table changes and the vellum is renamed.
  set_csv_table("main", 6, "a\n1\n2\n");
  auto renamed = notes / "u.csv";
  std::filesystem::rename(doc.canonical_path, renamed);
  // File, grant and entry move together, as in a real rename; the close has to read the entry
  // again once it has the lock.
  ASSERT_TRUE(documents().move_renamed_grant("main", doc.document_id, doc.generation, renamed));
  registry().follow_rename("main", doc.document_id, renamed, doc.generation + 1);
  held->release();
  lock.reset();
  // No tick is needed, as a table is written directly and the close never sleeps waiting for the
  // page.
  EXPECT_FALSE(slot.wait().is_error());
  EXPECT_EQ(read(renamed), "a\n1\n2\n") << "the table as it is under the lock, at the path the entry has now";
  EXPECT_THAT(events_named(kFlushBeforeCloseEvent), IsEmpty());
  EXPECT_THAT(windows.destroyed(), ElementsAre("main"));
}

class SaveUntitledVellumTest : public AutosaveTest {
 protected:
  Answer save(Json args) { return call("save_untitled_vellum", std::move(args)); }
};

TEST_F(SaveUntitledVellumTest, CreatesTheVellumInTheWindowsFormatAndBindsTheWindow) {
  EXPECT_EQ(save({{"content", "x"}, {"languageHint", "auto"}, {"encoding", "auto"}}).json,
            "Unsupported character encoding: auto");
  // A null eol counts as not given. With no entry to ask, the format falls back to lf and utf-8.
  auto answer = save({{"content", "a\nb\n"}, {"languageHint", "auto"}, {"eol", nullptr}});
  ASSERT_FALSE(answer.is_error()) << answer.json;
  ASSERT_THAT(notes_files(), SizeIs(1));
  auto path = notes / notes_files()[0];
  EXPECT_EQ(read(path), "a\nb\n") << "no entry: lf and utf-8";
  EXPECT_EQ(answer.json["path"], path.string());
  EXPECT_EQ(answer.json["source"], "vellums");
  EXPECT_EQ(answer.json["documentGeneration"], 1);
  EXPECT_EQ(entry().document_id, answer.json["documentId"].get<std::string>());

  open_untitled();  // the vellum's entry stays
  // Changes the entry and not the file; the next save, which names no eol, turns "c\n" into
  // "c\r\n" because of it.
  ASSERT_FALSE(call("autosave_set_eol", {{"eol", "crlf"}, {"generation", 1}}).is_error());
  auto again = save({{"content", "c\n"}, {"languageHint", "json"}});
  ASSERT_FALSE(again.is_error()) << again.json;
  EXPECT_EQ(again.json["documentId"], answer.json["documentId"]) << "bound: saved into the same vellum";
  EXPECT_EQ(again.json["detectedLanguage"], "json");
  EXPECT_EQ(read(path), "c\r\n");
  EXPECT_THAT(notes_files(), SizeIs(1));
}

TEST_F(SaveUntitledVellumTest, BackToBackSavesLeaveOneFileAndKeepEditsMadeMeanwhile) {
  open_untitled();
  edit(3);
  // Both saves need the lock of the window label, so they stay queued until the test has reported
  // its later edit.
  auto window_lock = saves().lock_blocking(SaveKey::for_label("main"));
  auto first = start("save_untitled_vellum", {{"content", "alpha\n"}, {"languageHint", "auto"}});
  auto second = start("save_untitled_vellum", {{"content", "alpha beta\n"}, {"languageHint", "auto"}});
  edit(5);  // dispatched after both saves: not in their text
  window_lock->release();
  auto a = first.wait();
  auto b = second.wait();
  ASSERT_FALSE(a.is_error()) << a.json;
  ASSERT_FALSE(b.is_error()) << b.json;
  EXPECT_EQ(a.json["documentId"], b.json["documentId"]);
  ASSERT_THAT(notes_files(), SizeIs(1));
  EXPECT_EQ(read(notes / notes_files()[0]), "alpha beta\n");
  // A save covers the edits known when it was sent. Both were sent at generation 3, so marking 5
  // as saved would lose the later edit.
  EXPECT_EQ(entry().saved_generation, 3u);
  EXPECT_EQ(entry().edit_generation, 5u) << "the edit reported during the save stays unsaved";
}

// The page sends each save after the last; whichever thread takes a save up first, they run in that order
// and the file ends with the last text.
TEST_F(SaveUntitledVellumTest, SavesOfOneWindowRunInTheOrderSent) {
  open_untitled();
  // The first round creates the file and the later ones write to the vellum already bound, so the
  // order is checked on both paths.
  for (int round = 0; round < 5; ++round) {
    auto window_lock = saves().lock_blocking(SaveKey::for_label("main"));
    std::vector<AnswerSlot> slots;
    for (int i = 0; i < 16; ++i) {
      // Generations run on across the rounds: round 0 uses 1 to 16 and round 4 uses 65 to 80. Each
      // save thus has its own generation, and the last one of a round is round * 16 + 16.
      edit(round * 16 + i + 1);
      slots.push_back(start("save_untitled_vellum",
                            {{"content", "round " + std::to_string(round) + " save " + std::to_string(i)}, {"languageHint", "auto"}}));
    }
    window_lock->release();
    for (auto& slot : slots) ASSERT_FALSE(slot.wait().is_error());
    ASSERT_THAT(notes_files(), SizeIs(1));
    // The text of save 15 must be on disk; an earlier one here would mean that a save overtook
    // another.
    EXPECT_EQ(read(notes / notes_files()[0]), "round " + std::to_string(round) + " save 15");
    EXPECT_EQ(entry().saved_generation, static_cast<std::uint64_t>(round * 16 + 16));
  }
}

TEST_F(SaveUntitledVellumTest, AGrantOfAFileThatCouldNotBeCreatedIsWithdrawn) {
  open_untitled();
  // Runs when the temporary file is written but not yet moved to its final name. Taking that name
  // at this moment makes the exclusive move fail, as if another program had been faster.
  files::set_before_exclusive_move_hook([this] {
    for (auto& e : std::filesystem::directory_iterator(notes)) {
      auto name = e.path().filename().string();
      if (name[0] != '.') continue;
      // Removes the three trailing parts to get the final name: ".a.md.12.3.tmp" becomes ".a.md",
      // and dropping the leading dot gives "a.md".
      for (int i = 0; i < 3; ++i) name.erase(name.rfind('.'));  // ".<name>.<pid>.<counter>.tmp"
      std::ofstream(notes / name.substr(1)) << "someone else";
    }
  });
  auto answer = save({{"content", "text"}, {"languageHint", "auto"}});
  // The hook is set outside the fixture and captures this, so it must be gone before the test
  // ends.
  files::set_before_exclusive_move_hook(nullptr);
  EXPECT_TRUE(answer.is_error());
  // No grant may remain for a file that belongs to someone else, and the entry has to stay
  // untitled so that the text can still be saved under another name.
  EXPECT_EQ(documents().grant_count(), 0u);
  EXPECT_FALSE(entry().document_path);
}

}  // namespace
}  // namespace tw
