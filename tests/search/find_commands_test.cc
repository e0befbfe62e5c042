/*
 * Drives the editor's find commands through the command table of a headless app and compares their
 * JSON answers. A scan counts the matches in a text and leaves its result in EditorFindState under
 * the window's name; selection requests are then answered from that stored scan without sending
 * the text again. Cancelling drops the stored scan and stops the running count. Several tests
 * reach into the state directly, beginning or finishing runs by hand, to fix an order of events
 * that real threads would leave to chance.
 */
#include "search/commands/find_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/headless/headless.h"

namespace tw::search {
namespace {

// The expected answer; a test that wants no current match passes 0, since matches are numbered
// from 1.
Json result(std::uint64_t request_id, std::uint64_t count, std::uint64_t current, bool approximate = false) {
  return Json{{"requestId", request_id}, {"matchCount", count}, {"currentMatch", current}, {"approximate", approximate}};
}

// The one position serves as both ends of the selection, so a scan starts from a bare caret.
Json scan_args(const std::string& text, const std::string& search, std::uint64_t at, std::uint64_t request_id,
               bool use_regex = false) {
  return Json{{"text", text},          {"search", search},       {"caseSensitive", false},
              {"wholeWord", false},    {"useRegex", use_regex},  {"selectionFrom", at},
              {"selectionTo", at},     {"requestId", request_id}};
}

Json selection_args(std::uint64_t from, std::uint64_t to, std::uint64_t request_id) {
  return Json{{"selectionFrom", from}, {"selectionTo", to}, {"requestId", request_id}};
}

class EditorFindCommandsTest : public ::testing::Test {
 protected:
  // The app gets the same state object that the fixture keeps, so tests can inspect and change
  // what the commands use.
  void SetUp() override { ASSERT_TRUE(app->manage(state)); }

  // Runs one of the find commands the way the dispatcher does.
  Answer call(const std::string& command, Json args = Json::object(), const std::string& window = "main") {
    for (const Command& c : editor_find_commands()) {
      if (c.name != command) continue;
      // The answer arrives through the slot, and wait blocks the test until the command has
      // delivered it.
      AnswerSlot slot;
      run_command(c, *app, make_request(command, std::move(args), slot, window));
      return slot.wait();
    }
    ADD_FAILURE() << "no command " << command;
    return {};
  }

  // A count of the window that is still running, as the state holds it.
  LatestRequests::Ticket running_count(const std::string& window) { return state->runs.begin(window); }

  std::unique_ptr<App> app = make_headless_app();
  std::shared_ptr<EditorFindState> state = std::make_shared<EditorFindState>();
};

TEST_F(EditorFindCommandsTest, ScanAnswersCountAndCurrentMatchAndKeepsThemForSelections) {
  // The matches cover 0 to 3 and 3 to 6. A caret at 3 touches both, and the second, which starts
  // there, is the current one.
  Answer scanned = call("editor_find_scan", scan_args("abcabc", "abc", 3, 7));
  ASSERT_FALSE(scanned.is_error()) << scanned.json;
  EXPECT_EQ(scanned.json.dump(), result(7, 2, 2).dump());  // keys in this order

  // A caret at 6 is behind the last match's start and gets match 1, not 2. The selection from 1 to
  // 2 lies inside the first match.
  EXPECT_EQ(call("editor_find_selection", selection_args(6, 6, 8)).json, result(8, 2, 1));
  EXPECT_EQ(call("editor_find_selection", selection_args(1, 2, 9)).json, result(9, 2, 1));
  // Another window has no count of its own.
  EXPECT_EQ(call("editor_find_selection", selection_args(0, 0, 3), "second").json, result(3, 0, 0));

  EXPECT_EQ(call("cancel_editor_find").json, Json(nullptr));
  // The cancel removed the stored scan, so the same caret position that gave match 2 now gives
  // none.
  EXPECT_EQ(call("editor_find_selection", selection_args(3, 3, 10)).json, result(10, 0, 0));
}

TEST_F(EditorFindCommandsTest, SelectionBeforeAnyCountAnswersNoMatches) {
  EXPECT_EQ(call("editor_find_selection", selection_args(0, 0, 4)).json, result(4, 0, 0));
}

TEST_F(EditorFindCommandsTest, FailedCountAnswersItsMessageAndKeepsTheLastScan) {
  // Leaves a scan with one match behind, which the failing calls below must not replace.
  ASSERT_FALSE(call("editor_find_scan", scan_args("xx abc", "abc", 0, 1)).is_error());
  struct Case {
    Json args;
    std::string message_start;
  };
  // An empty search, a pattern that does not compile, and arguments that lack required keys: the
  // last fails before there is anything to count.
  const Case cases[] = {
      {scan_args("xx abc", "", 0, 2), "Empty search string"},
      {scan_args("xx abc", "(", 0, 3, true), "Invalid regex: "},
      {Json{{"text", "xx"}, {"search", "x"}}, "Invalid arguments for command editor_find_scan: key caseSensitive"},
  };
  for (const auto& c : cases) {
    Answer failed = call("editor_find_scan", c.args);
    ASSERT_TRUE(failed.is_error()) << c.message_start;
    // Searching backwards from position 0 can succeed only at 0, so this compares the start of the
    // message.
    EXPECT_EQ(failed.json.get<std::string>().rfind(c.message_start, 0), 0u) << failed.json;
  }
  // Still one match, from the scan before the failures.
  EXPECT_EQ(call("editor_find_selection", selection_args(0, 0, 5)).json, result(5, 1, 1));
}

TEST_F(EditorFindCommandsTest, NewCountCancelsTheWindowsRunningOneAndUnregistersItself) {
  // Beginning a run without finishing it stands in for a count that is still in progress.
  auto older = running_count("main");
  auto other_window = running_count("second");
  ASSERT_FALSE(call("editor_find_scan", scan_args("abc", "abc", 0, 2)).is_error());
  EXPECT_TRUE(older.cancelled->load());
  EXPECT_FALSE(other_window.cancelled->load());
  // The scan replaced the older run and removed its own entry when done, so nothing is left for
  // "main".
  EXPECT_FALSE(state->runs.running("main"));
  EXPECT_TRUE(state->runs.running("second"));
}

TEST_F(EditorFindCommandsTest, CancelStopsTheRunningCountAndForgetsTheScan) {
  ASSERT_FALSE(call("editor_find_scan", scan_args("abc", "abc", 0, 1)).is_error());
  auto running = running_count("main");
  EXPECT_EQ(call("cancel_editor_find").json, Json(nullptr));
  // The running count learns of the cancel through its shared flag.
  EXPECT_TRUE(running.cancelled->load());
  EXPECT_EQ(call("editor_find_selection", selection_args(0, 0, 3)).json, result(3, 0, 0));
  EXPECT_FALSE(state->runs.running("main"));
}

TEST_F(EditorFindCommandsTest, OnlyTheWindowsLatestCountKeepsItsScan) {
  // These scans carry a count but no match positions, which is why the answers below expect 0 as
  // current match.
  auto scan_of = [](std::uint64_t count) { return StoredFindScan{{}, count, false}; };
  auto stored = [&](std::uint64_t request_id) { return call("editor_find_selection", selection_args(0, 0, request_id)).json; };

  // An older count that finishes after a newer one: whichever finishes last, the newer one's scan stays.
  auto older = state->runs.begin("main");
  auto newer = state->runs.begin("main");
  // The newer run finishes first and stores 2; the older one then arrives with 1 and is ignored
  // because its number is no longer the latest.
  finish_find_run(*state, "main", newer.number, scan_of(2));
  finish_find_run(*state, "main", older.number, scan_of(1));
  EXPECT_EQ(stored(10), result(10, 2, 0));

  // An overtaken count finishing late leaves the newer one registered.
  auto before_reload = state->runs.begin("main");
  auto after_reload = state->runs.begin("main");
  finish_find_run(*state, "main", before_reload.number, scan_of(5));
  // Still the 2 from earlier: the overtaken run's 5 was dropped, and the newer run has not
  // finished yet.
  EXPECT_EQ(stored(11), result(11, 2, 0));
  EXPECT_TRUE(state->runs.running("main", after_reload.number));
  finish_find_run(*state, "main", after_reload.number, scan_of(6));
  EXPECT_EQ(stored(12), result(12, 6, 0));

  // A count that finishes after the window's cancel stores nothing.
  auto cancelled = state->runs.begin("main");
  EXPECT_EQ(call("cancel_editor_find").json, Json(nullptr));
  // The cancel has ended this run's claim to be the latest, so its 7 is not stored.
  finish_find_run(*state, "main", cancelled.number, scan_of(7));
  EXPECT_EQ(stored(13), result(13, 0, 0));

  // Another window's count is its own.
  auto other = state->runs.begin("second");
  finish_find_run(*state, "second", other.number, scan_of(3));
  EXPECT_EQ(call("editor_find_selection", selection_args(0, 0, 14), "second").json, result(14, 3, 0));
}

TEST_F(EditorFindCommandsTest, MoreMatchesThanKeptGiveAnExactCountWithoutCurrentMatch) {
  // A clock that stands still: the count is exact however slow the machine is.
  state->limits.now = [] { return std::chrono::steady_clock::time_point{}; };
  // Each letter is a match, 1,000,001 in all. The count is reported in full and not as
  // approximate, but the current match is 0 even though the caret at 0 stands on a match.
  std::string text(1'000'001, 'a');
  Answer scanned = call("editor_find_scan", scan_args(text, "a", 0, 1));
  ASSERT_FALSE(scanned.is_error()) << scanned.json;
  EXPECT_EQ(scanned.json, result(1, 1'000'001, 0));
  // The stored scan has the same limit, so a later selection gets the exact count and no current
  // match either.
  EXPECT_EQ(call("editor_find_selection", selection_args(0, 0, 2)).json, result(2, 1'000'001, 0));
}

}  // namespace
}  // namespace tw::search
