// Fails each system call of an autosave's write in turn: the failure is answered and recorded
// (announced, for the worker's own saves), the file on disk is the old one, no temporary file
// stays in the notes folder, and the next edit saves.
#include <gtest/gtest.h>

#include <cerrno>

#include "files/fault_injection.h"
#include "files/fault_walk.h"
#include "store/autosave_fixture.h"

namespace tw {
namespace {

using files::FaultCall;
using files::test::expected_message;
using files::test::FaultPlanGuard;
using files::test::kind_name;
using testing::AutosaveTest;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Bounds the walks so that they end even if a fault fired on every pass. A walk normally stops
// earlier, at the first n beyond the last call of a save.
constexpr int kMaxCalls = 64;

class AutosaveFaultTest : public AutosaveTest {
 protected:
  // Submits `text` for `generation` with the Nth writer call failing; answers the call that failed.
  std::optional<FaultCall> submit_failing(int n, std::uint64_t generation, const std::string& text, Answer& answer) {
    // The edit and the request come before the plan is armed, so that the count of n starts with
    // the submission itself. The plan is disarmed again before the caller looks at files or sends
    // its next save.
    edit(generation);
    auto id = request();
    files::arm_fault_plan({.nth = n, .error = ENOSPC, .kind = std::nullopt});
    answer = submit(id, generation, text);
    auto failed = files::fault_plan_fired();
    files::disarm_fault_plan();
    return failed;
  }
  FaultPlanGuard guard;
};

TEST_F(AutosaveFaultTest, AVellumSubmissionThatFailsKeepsTheOldFileAndTheNextEditSaves) {
  auto doc = vellum("plan.md", "on disk");
  open_and_edit(doc, 1);
  // Holds what the file must contain after each step: it moves on only when a save is expected to
  // have reached the disk.
  std::string on_disk = "on disk";
  // Each failing pass uses two generations, one for the failed save and one for the repeat. Pass 1
  // takes 2 and 3, pass 7 takes 14 and 15, and the pass without a fault takes 16.
  std::uint64_t generation = 1;
  int faults = 0;
  for (int n = 1; n < kMaxCalls; ++n) {
    const std::string text = "edit " + std::to_string(n);
    Answer answer;
    auto failed = submit_failing(n, ++generation, text, answer);
    // No fault fired, so the save makes fewer than n calls and has run undisturbed; this is the
    // regular end of the walk.
    if (!failed) {
      EXPECT_FALSE(answer.is_error()) << answer.json;
      EXPECT_EQ(read(doc.canonical_path), text);
      break;
    }
    SCOPED_TRACE(kind_name(*failed));
    ++faults;
    const std::string message = expected_message(*failed, "Failed to replace file: ", ENOSPC);
    // An empty expected message marks a fault that the save survives. The new text is then already
    // in place, so the file is compared with it and not with the old text.
    if (message.empty()) {
      EXPECT_FALSE(answer.is_error()) << answer.json;
      on_disk = text;
    } else {
      ASSERT_TRUE(answer.is_error());
      EXPECT_EQ(answer.json, message);
      EXPECT_EQ(entry().failed_generation, generation);
      EXPECT_EQ(entry().failure_message, message);
      // The request has to be closed by the failure as well, or the entry would still count as
      // saving when the next one is opened.
      EXPECT_FALSE(entry().saving);
    }
    EXPECT_EQ(read(doc.canonical_path), on_disk);
    // The listing includes hidden names, so a temporary file left behind would show up beside
    // plan.md.
    EXPECT_EQ(notes_files(), std::vector<std::string>{"plan.md"});

    // The next edit saves and clears the failure.
    edit(++generation);
    EXPECT_FALSE(submit(request(), generation, text + " again").is_error());
    on_disk = text + " again";
    EXPECT_EQ(read(doc.canonical_path), on_disk);
    EXPECT_EQ(entry().saved_generation, generation);
    EXPECT_FALSE(entry().failed_generation.has_value());
  }
  EXPECT_EQ(faults, 7) << "create, permissions, write, fsync, close, move, folder fsync";
  EXPECT_THAT(events_named(kSaveFailedEvent), IsEmpty()) << "the page reports a failed submission itself";
}

TEST_F(AutosaveFaultTest, AnUntitledSubmissionThatFailsCreatesNoFileAndTheNextEditCreatesOne) {
  open_untitled();
  // One generation per pass is enough here: the following pass is itself the next edit after a
  // failure, and its request opens because the generation has risen.
  std::uint64_t generation = 0;
  int faults = 0;
  for (int n = 1; n < kMaxCalls; ++n) {
    Answer answer;
    auto failed = submit_failing(n, ++generation, "# Groceries\n\nmilk\n", answer);
    if (!failed) {
      EXPECT_FALSE(answer.is_error()) << answer.json;
      break;
    }
    SCOPED_TRACE(kind_name(*failed));
    ++faults;
    const std::string message = expected_message(*failed, "Failed to create document: ", ENOSPC);
    if (message.empty()) {
      // Created: the window now writes its vellum in place, so the walk is over.
      EXPECT_FALSE(answer.is_error()) << answer.json;
      break;
    }
    ASSERT_TRUE(answer.is_error());
    EXPECT_EQ(answer.json, message);
    EXPECT_EQ(entry().failed_generation, generation);
    EXPECT_FALSE(entry().document_path.has_value()) << "the window stays untitled";
    EXPECT_THAT(notes_files(), IsEmpty());
    EXPECT_THAT(events_named(kDocumentCreatedEvent), IsEmpty());
  }
  // The loop can end at a survived fault or at a pass without one; either way seven faults must
  // have been met and exactly one file created.
  EXPECT_EQ(faults, 7);
  ASSERT_THAT(notes_files(), SizeIs(1));
  EXPECT_EQ(read(notes / notes_files()[0]), "# Groceries\n\nmilk\n");
  EXPECT_THAT(events_named(kDocumentCreatedEvent), SizeIs(1));
}

// The worker writes a CSV table itself, on its own thread, and announces its failures.
TEST_F(AutosaveFaultTest, AFailedWorkerSaveAnnouncesSaveFailedAndTheNextEditSaves) {
  auto doc = vellum("t.csv", "a,b\n");
  open_and_edit(doc, 1);
  ASSERT_FALSE(call("autosave_set_csv_mode", {{"active", true}}).is_error());
  start_worker();
  std::uint64_t generation = 1;
  std::uint64_t version = 1;
  std::string on_disk = "a,b\n";
  int faults = 0;
  for (int n = 1; n < kMaxCalls; ++n) {
    const std::string table = "a,b\n" + std::to_string(n) + ",x\n";
    // The table is in place before the edit is reported, so the worker cannot find an unsaved edit
    // with the previous table.
    set_csv_table("main", ++version, table);
    edit(++generation);
    files::arm_fault_plan({.nth = n, .error = EIO, .kind = std::nullopt});
    // Manual time, not real time: the worker is expected to have saved once this returns, since
    // the file and the events are read straight afterwards.
    advance_ms(1500);
    auto failed = files::fault_plan_fired();
    files::disarm_fault_plan();
    if (!failed) {
      EXPECT_EQ(read(doc.canonical_path), table);
      break;
    }
    SCOPED_TRACE(kind_name(*failed));
    ++faults;
    const std::string message = expected_message(*failed, "Failed to replace file: ", EIO);
    if (message.empty()) {
      on_disk = table;
    } else {
      auto announced = events_named(kSaveFailedEvent);
      // The number of announcements equals the number of faults only because the one survived
      // fault comes last. With seven faults and six announcements, a survived fault earlier in the
      // walk would break this count.
      ASSERT_THAT(announced, SizeIs(faults));
      EXPECT_EQ(announced.back().payload, Json({{"message", message}}));
      EXPECT_EQ(entry().failed_generation, generation);
    }
    EXPECT_EQ(read(doc.canonical_path), on_disk);
    EXPECT_EQ(notes_files(), std::vector<std::string>{"t.csv"});

    // The repeat differs from the failed table by its last line, so a late write of the failed
    // text could not pass for it.
    set_csv_table("main", ++version, table + "again\n");
    edit(++generation);
    advance_ms(1500);
    on_disk = table + "again\n";
    EXPECT_EQ(read(doc.canonical_path), on_disk);
    EXPECT_EQ(entry().saved_generation, generation);
  }
  EXPECT_EQ(faults, 7);
  EXPECT_THAT(events_named(kSaveFailedEvent), SizeIs(6)) << "a folder that cannot be flushed is no failure";
}

}  // namespace
}  // namespace tw
