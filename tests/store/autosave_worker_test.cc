#include <gtest/gtest.h>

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

  mark_autosave_saved(registry(), "main", generation);  // t0: the last save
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

TEST_F(AutosaveWorkerTest, FailedGenerationWaitsForANewerEditAndLocalEntriesAreNeverAsked) {
  auto doc = vellum("a.md");
  open_and_edit(doc, 7);
  record_autosave_failure(registry(), "main", 7, "disk full");
  std::ofstream(tmp.path() / "local.txt") << "x";
  auto local = issue_document_grant(documents(), "other", tmp.path() / "local.txt", DocumentSource::kLocal,
                                    permissions_for_source(DocumentSource::kLocal));
  ASSERT_TRUE(local.ok());
  open_and_edit(*local, 3, "other");
  start_worker();
  advance_ms(3000);
  edit(7);
  advance_ms(3000);
  EXPECT_THAT(requested(), IsEmpty());
  edit(8);
  advance_ms(1500);
  EXPECT_THAT(requested(), ElementsAre(1u));
  EXPECT_EQ(events_named(kRequestContentEvent)[0].window, "main");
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

  {
    auto& csv = *app->state<CsvSessionRegistry>();
    std::lock_guard lock(csv.sessions_mu);
    csv.sessions.clear();
  }
  edit(3);
  advance_ms(5000);
  auto failed = events_named(kSaveFailedEvent);
  ASSERT_EQ(failed.size(), 1u) << "no retry of a failed generation";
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

}  // namespace
}  // namespace tw
