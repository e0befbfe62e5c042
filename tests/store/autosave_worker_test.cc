#include <gtest/gtest.h>

#include <thread>

#include "files/fault_injection.h"
#include "files/fault_walk.h"
#include "store/autosave_fixture.h"
#include "store/tracked_files.h"

namespace tw {
namespace {

using testing::AutosaveTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The worker runs on the manual clock: each advance returns once the worker sleeps again, so every
// tick's effect is visible when advance_ms returns. Ticks fall at 500 ms, 1,000 ms, ... after the start.
class AutosaveWorkerTest : public AutosaveTest {};

TEST_F(AutosaveWorkerTest, SleepsFirstThenRequestsAfterAPauseOfWholeMilliseconds) {
  auto doc = vellum("a.md");
  open_and_edit(doc, 1);
  advance_ms(1500);  // the edit is already due before the worker starts
  start_worker();
  advance_ms(499);
  EXPECT_THAT(requested(), IsEmpty()) << "the first scan comes 500 ms after the start";
  advance_ms(1);
  EXPECT_THAT(requested(), ElementsAre(1u));
  EXPECT_EQ(events_named(kRequestContentEvent)[0].window, "main");
  EXPECT_TRUE(entry().saving);

  // An edit 0.1 ms after a tick is 1,499.9 ms old at the third tick after it: not due until the fourth.
  ASSERT_FALSE(submit(1, 1, "one").is_error());
  clock->advance(std::chrono::microseconds(100));
  edit(2);
  clock->advance(std::chrono::microseconds(1'499'900));  // ticks at +499.9, +999.9 and +1,499.9 ms
  EXPECT_THAT(requested(), ElementsAre(1u));
  advance_ms(500);
  EXPECT_THAT(requested(), ElementsAre(1u, 2u));
}

TEST_F(AutosaveWorkerTest, ContinuousTypingIsSavedEveryTenSecondsOnceSaved) {
  auto doc = vellum("a.md");
  open_and_edit(doc, 1);
  start_worker();
  std::uint64_t generation = 1;
  for (int i = 0; i < 20; ++i) {  // an edit every 500 ms: never a pause of 1.5 s
    advance_ms(500);
    edit(++generation);
  }
  EXPECT_THAT(requested(), IsEmpty()) << "never saved and never paused: nothing is due";

  registry().mark_saved("main", generation);  // t0: the last save
  for (int i = 0; i < 19; ++i) {
    edit(++generation);
    advance_ms(500);
  }
  EXPECT_THAT(requested(), IsEmpty()) << "9.5 s after the save";
  edit(++generation);
  advance_ms(500);
  EXPECT_THAT(requested(), ElementsAre(1u)) << "10 s after the save";
}

TEST_F(AutosaveWorkerTest, UnansweredRequestIsGivenUpAfterFiveSecondsAndAskedAgain) {
  auto doc = vellum("a.md", "disk");
  open_and_edit(doc, 1);
  start_worker();
  advance_ms(1500);
  ASSERT_THAT(requested(), ElementsAre(1u));  // sent at 1,500 ms
  advance_ms(5000);
  EXPECT_TRUE(entry().saving) << "exactly 5 s is not more than 5 s";
  advance_ms(500);
  EXPECT_FALSE(entry().saving) << "given up at the first tick past 5 s";
  EXPECT_THAT(requested(), ElementsAre(1u));
  advance_ms(500);
  EXPECT_THAT(requested(), ElementsAre(1u, 2u));

  EXPECT_FALSE(submit(1, 1, "late").is_error());
  EXPECT_EQ(read(doc.canonical_path), "disk") << "the late answer to the old id is ignored";
  EXPECT_FALSE(submit(2, 1, "current").is_error());
  EXPECT_EQ(read(doc.canonical_path), "current");
}

// A save that fails is tried again while the text stays unsaved, 2 s after the failure and then after pauses
// that double up to a minute, until one succeeds.
TEST_F(AutosaveWorkerTest, AFailedSaveIsRetriedAfterDoublingPausesAndLocalEntriesAreNeverAsked) {
  files::test::FaultPlanGuard guard;
  auto doc = vellum("a.md", "disk");
  open_and_edit(doc, 7);
  std::ofstream(tmp.path() / "local.txt") << "x";
  auto local = issue_document_grant(documents(), "other", tmp.path() / "local.txt", DocumentSource::kLocal,
                                    permissions_for_source(DocumentSource::kLocal));
  ASSERT_TRUE(local.ok());
  open_and_edit(*local, 3, "other");
  start_worker();
  advance_ms(1500);
  ASSERT_THAT(requested(), ElementsAre(1u));
  for (int pause : {2000, 4000, 8000, 16000, 32000, 60000, 60000}) {
    files::arm_fault_plan({.nth = 1, .error = ENOSPC, .kind = std::nullopt});
    ASSERT_TRUE(submit(requested().back(), 7, "seven").is_error());
    files::disarm_fault_plan();
    const auto asked = requested().size();
    advance_ms(pause - 500);
    EXPECT_EQ(requested().size(), asked) << "not yet " << pause - 500 << " ms after the failure";
    advance_ms(500);
    ASSERT_EQ(requested().size(), asked + 1) << "asked again " << pause << " ms after the failure";
  }
  ASSERT_FALSE(submit(requested().back(), 7, "seven").is_error());
  EXPECT_EQ(read(doc.canonical_path), "seven");
  const auto asked = requested().size();
  advance_ms(120000);
  EXPECT_EQ(requested().size(), asked) << "saved: nothing left to retry";
  for (auto& e : events_named(kRequestContentEvent)) EXPECT_EQ(e.window, "main");
}

TEST_F(AutosaveWorkerTest, CsvTableIsWrittenByTheWorkerAndAMissingSessionFailsOnce) {
  auto doc = vellum("t.csv", "a,b\n");
  open_and_edit(doc, 1);
  ASSERT_FALSE(call("autosave_set_eol", {{"eol", "crlf"}, {"generation", 2}}).is_error());
  ASSERT_FALSE(call("autosave_set_csv_mode", {{"active", true}}).is_error());
  set_csv_table("main", 9, "a,b\n1,2\n");
  start_worker();
  advance_ms(1500);
  EXPECT_EQ(read(doc.canonical_path), "a,b\r\n1,2\r\n");
  EXPECT_EQ(entry().saved_generation, 2u);
  EXPECT_THAT(requested(), IsEmpty());
  EXPECT_EQ(events_named(kRecentUpdatedEvent).back().payload, "saved");

  app->state<CsvSessionRegistry>()->dispose("main");
  edit(3);
  advance_ms(5000);
  auto failed = events_named(kSaveFailedEvent);
  ASSERT_EQ(failed.size(), 1u) << "announced once, not again at each retry";
  EXPECT_EQ(failed[0].payload.dump(), R"({"message":"Autosave could not read the active CSV table."})");
  EXPECT_EQ(failed[0].window, "");
  EXPECT_EQ(entry().failed_generation, 3u);
  EXPECT_EQ(entry().saved_generation, 2u);

  set_csv_table("main", 10, "x\n");
  edit(4);
  advance_ms(1500);
  EXPECT_EQ(read(doc.canonical_path), "x\r\n");
  EXPECT_EQ(events_named(kSaveFailedEvent).size(), 1u);
}

// The table the page edits through the CSV commands is what the worker writes: the text as given until
// the first edit, then the table's regenerated text, which keeps the final line break.
TEST_F(AutosaveWorkerTest, AnEditedCsvSessionIsSavedAsItsRegeneratedText) {
  auto doc = vellum("t.csv", "a;b\n1;2\n");
  open_and_edit(doc, 1);
  ASSERT_FALSE(call("autosave_set_csv_mode", {{"active", true}}).is_error());
  ASSERT_FALSE(call("csv_initialize", {{"text", "a;b\n1;2\n"}, {"onEvent", {{"__tarnwickChannel", 1}}}}).is_error());
  start_worker();
  advance_ms(1500);
  EXPECT_EQ(read(doc.canonical_path), "a;b\n1;2\n");
  ASSERT_FALSE(call("csv_mutate", {{"mutation", {{"type", "edit-cell"}, {"rowIndex", 0}, {"colIndex", 1}, {"newValue", "x;y"}}}})
                   .is_error());
  edit(2);
  advance_ms(1500);
  EXPECT_EQ(read(doc.canonical_path), "a;b\n1;\"x;y\"\n");
  EXPECT_EQ(entry().saved_generation, 2u);
}

TEST_F(AutosaveWorkerTest, UntitledCsvTableWaitsForThePage) {
  open_untitled();
  edit(1);
  ASSERT_FALSE(call("autosave_set_csv_mode", {{"active", true}}).is_error());
  set_csv_table("main", 1, "a\n");
  start_worker();
  advance_ms(2000);
  EXPECT_FALSE(entry().saving);
  EXPECT_EQ(entry().saved_generation, 0u);
  EXPECT_THAT(notes_files(), IsEmpty());
  EXPECT_THAT(events_named(kSaveFailedEvent), IsEmpty());
}

// CSV mode before any table exists (the page has no table to show yet): the page's text is the document.
TEST_F(AutosaveWorkerTest, CsvModeWithoutAnyTableAsksThePageForItsText) {
  auto doc = vellum("t.csv", "a,b\n");
  open_and_edit(doc, 1);
  ASSERT_FALSE(call("autosave_set_csv_mode", {{"active", true}}).is_error());
  start_worker();
  advance_ms(1500);
  ASSERT_THAT(requested(), ElementsAre(1u));
  ASSERT_FALSE(submit(1, 1, "a,b\n1,2\n").is_error());
  EXPECT_EQ(read(doc.canonical_path), "a,b\n1,2\n");
  EXPECT_EQ(entry().saved_generation, 1u);
  EXPECT_THAT(events_named(kSaveFailedEvent), IsEmpty());

  // Once a table was shown, its loss is a failure as before, and no request goes out.
  set_csv_table("main", 1, "a,b\n");
  advance_ms(500);
  app->state<CsvSessionRegistry>()->dispose("main");
  edit(2);
  advance_ms(1500);
  EXPECT_THAT(requested(), ElementsAre(1u));
  ASSERT_EQ(events_named(kSaveFailedEvent).size(), 1u);
  EXPECT_EQ(entry().failure_message, "Autosave could not read the active CSV table.");
}

// A window may close while its entry stays (a page that never answered the close): nothing is sent there.
TEST_F(AutosaveWorkerTest, AWindowThatIsGoneIsNeitherAskedNorToldOfAFailure) {
  auto text = vellum("a.md", "disk", "text");
  open_and_edit(text, 1, "text");
  auto table = vellum("t.csv", "a\n", "table");
  open_and_edit(table, 1, "table");
  ASSERT_FALSE(call("autosave_set_csv_mode", {{"active", true}}, "table").is_error());
  set_csv_table("table", 1, "a\n");
  start_worker();
  advance_ms(500);  // the table is seen
  app->state<CsvSessionRegistry>()->dispose("table");
  windows.destroy("text");
  windows.destroy("table");
  advance_ms(3000);
  EXPECT_THAT(requested(), IsEmpty());
  EXPECT_THAT(events_named(kSaveFailedEvent), IsEmpty());
  EXPECT_FALSE(entry("text").saving);
  EXPECT_EQ(entry("table").failure_message, "Autosave could not read the active CSV table.");
  EXPECT_EQ(read(text.canonical_path), "disk");
}

// The user's explicit saves build the window's entry anew. An edit the page reports while such a save
// runs is not in the saved text: it must stay dirty and be requested like any other edit, after a pause
// and, while typing goes on, 10 s after the save.
enum class SavePath { kWriteVellum, kSaveUntitled, kSaveBoundVellum };

class ExplicitSaves : public AutosaveTest {
 protected:
  // Saves the document with write_file_content while the page reports `during` meanwhile.
  void write_with_edit_during(const AuthorizedDocument& doc, std::uint64_t during) {
    auto held = saves().lock_blocking(SaveKey::for_path(doc.canonical_path));
    ASSERT_TRUE(held.ok());
    auto lock = saves().save_lock_for_path(doc.canonical_path);
    auto slot = start("write_file_content",
                      {{"documentId", doc.document_id}, {"documentGeneration", doc.generation}, {"content", "saved"}});
    while (lock->waiting() == 0) std::this_thread::yield();
    edit(during);
    held->release();
    Answer answer = slot.wait();
    ASSERT_FALSE(answer.is_error()) << answer.json;
  }
  // Saves the window's untitled text (or its vellum) with save_untitled_vellum while the page reports
  // `during` meanwhile.
  void save_untitled_with_edit_during(std::uint64_t during) {
    auto held = saves().lock_blocking(SaveKey::for_label("main"));
    ASSERT_TRUE(held.ok());
    auto slot = start("save_untitled_vellum", {{"content", "saved"}, {"languageHint", "auto"}});
    edit(during);  // dispatched after the save: not in its text
    held->release();
    Answer answer = slot.wait();
    ASSERT_FALSE(answer.is_error()) << answer.json;
  }
};

class ExplicitSaveTest : public ExplicitSaves, public ::testing::WithParamInterface<SavePath> {
 protected:
  // Runs the save of the parameter's path with generation 2 reported during it; the entry was at 1.
  void save_with_edit_during() {
    switch (GetParam()) {
      case SavePath::kWriteVellum: {
        auto doc = vellum("a.md");
        open_and_edit(doc, 1);
        write_with_edit_during(doc, 2);
        break;
      }
      case SavePath::kSaveUntitled:
        open_untitled();
        edit(1);
        save_untitled_with_edit_during(2);
        break;
      case SavePath::kSaveBoundVellum:
        open_untitled();
        edit(1);
        save_untitled_with_edit_during(1);  // the first save binds the entry to its new vellum
        save_untitled_with_edit_during(2);
        break;
    }
    ASSERT_EQ(entry().saved_generation, 1u);
    ASSERT_EQ(entry().edit_generation, 2u);
  }
};

TEST_P(ExplicitSaveTest, AnEditMadeDuringTheSaveIsRequestedAfterAPause) {
  start_worker();
  save_with_edit_during();
  advance_ms(1000);
  EXPECT_THAT(requested(), IsEmpty());
  advance_ms(500);
  EXPECT_THAT(requested(), ElementsAre(1u)) << "1.5 s after the edit";
  EXPECT_EQ(events_named(kRequestContentEvent)[0].window, "main");
}

TEST_P(ExplicitSaveTest, AnEditMadeDuringTheSaveIsRequestedTenSecondsAfterItWhileTypingGoesOn) {
  start_worker();
  save_with_edit_during();
  std::uint64_t generation = 2;
  for (int i = 0; i < 19; ++i) {  // an edit every 500 ms: never a pause of 1.5 s
    advance_ms(500);
    edit(++generation);
  }
  EXPECT_THAT(requested(), IsEmpty()) << "9.5 s after the save";
  advance_ms(500);
  EXPECT_THAT(requested(), ElementsAre(1u)) << "10 s after the save";
}

TEST_F(ExplicitSaves, ALocalFilesEntryIsNeverRequestedAfterItsSave) {
  std::ofstream(tmp.path() / "local.txt") << "x";
  auto local = issue_document_grant(documents(), "main", tmp.path() / "local.txt", DocumentSource::kLocal,
                                    permissions_for_source(DocumentSource::kLocal));
  ASSERT_TRUE(local.ok());
  start_worker();
  open_and_edit(*local, 1);
  write_with_edit_during(*local, 2);
  EXPECT_EQ(entry().source, DocumentSource::kLocal);
  EXPECT_TRUE(entry().dirty());
  for (int i = 0; i < 24; ++i) {
    advance_ms(500);
    if (i % 2 == 0) edit(3 + i);
  }
  advance_ms(12000);
  EXPECT_THAT(requested(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(EveryPath, ExplicitSaveTest,
                         ::testing::Values(SavePath::kWriteVellum, SavePath::kSaveUntitled,
                                           SavePath::kSaveBoundVellum),
                         [](const auto& info) {
                           switch (info.param) {
                             case SavePath::kWriteVellum: return "WriteFileContent";
                             case SavePath::kSaveUntitled: return "SaveUntitledVellum";
                             default: return "SaveUntitledVellumAgain";
                           }
                         });

}  // namespace
}  // namespace tw
