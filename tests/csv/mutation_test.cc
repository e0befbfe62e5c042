/*
 * Sends table edits along the path a request takes: text is parsed into a session, the request
 * becomes a change list, the list is applied, and the cells, the written text and the JSON answer
 * are compared with what is expected. Undo and redo then run on the same session, so its version,
 * both history stacks and its cached text carry over from call to call, and the expected numbers
 * depend on the order of the steps. Beside the session a copy of the editor's text is moved
 * forward by the mirror changes, which shows that an editor can follow without receiving the whole
 * table.
 */
#include <gtest/gtest.h>

#include "csv/mutation.h"
#include "csv/ops.h"
#include "csv/parser.h"
#include "csv/table_dump.h"
#include "csv/writer.h"

namespace tw::csv {
namespace {

using testing::apply_mirror_change;
using testing::dump_table;
using testing::editor_form;

// The cancel flag stays false and no progress callback is given, so the parse runs to its end. The
// check does not stop the caller, so the texts passed in must be ones that parse.
std::shared_ptr<CsvSession> session_of(const std::string& text) {
  std::atomic<bool> cancel{false};
  auto parsed = parse_csv_session(text, cancel, nullptr);
  EXPECT_TRUE(parsed.ok());
  return parsed.value();
}

// An absent change list means that the request would alter nothing. The call is still made, with
// an empty list and changed set to false, so that a no-op also yields an answer with "applied". A
// null event asks for an edit without any mirror output.
Json mutate(CsvSession& s, const CsvMutationRequest& r, std::optional<std::string> event = "input.table") {
  auto list = build_change_list(r, s);
  bool changed = list.has_value();
  return apply_csv_mutation(s, changed ? std::move(*list) : CsvChangeList{}, true, changed, event);
}

// Written from the cells and not taken from cached_text, so the result holds even while that cache
// is stale.
std::string text_of(const CsvSession& s) { return write_csv_text(s.headers, s.rows, s.delimiter); }

// Every kind: the table after the edit, then undo gives back exactly the table before (cell counts
// included) and redo the table after.
TEST(CsvMutation, EachKindAppliesAndUndoesExactlyAndRedoes) {
  struct Case {
    const char* name;
    const char* text;
    CsvMutationRequest request;
    const char* after;  // null: not applied
  };
  const char* abc = "a,b,c\n1,2,3\n4,5,6\n7,8,9";
  // Row and column numbers start at 0, and the header line is not a row: EditCell{1, 2, "x"} turns
  // the 6 of "4,5,6" into x. Ranges include both ends and name rows before columns, so
  // ClearSelection{0, 1, 1, 2} empties columns 1 to 2 of rows 0 to 1. A move shifts its block by
  // one place, whatever the size of the direction: MoveRows{1, 2, -1} lifts the last two rows over
  // "1,2,3".
  const Case cases[] = {
      {"edit-cell", abc, EditCell{1, 2, "x"}, "a,b,c\n1,2,3\n4,5,x\n7,8,9"},
      {"edit-cell to its own value", abc, EditCell{1, 2, "6"}, nullptr},
      {"edit-cell beyond a short row pads it", "a,b,c\n1,2", EditCell{0, 5, "z"}, "a,b,c\n1,2,,,,z"},
      {"edit-cell of a row beyond the table", abc, EditCell{9, 0, "x"}, nullptr},
      {"edit-header", abc, EditHeader{0, "A"}, "A,b,c\n1,2,3\n4,5,6\n7,8,9"},
      {"edit-header beyond the headers", "a\n1", EditHeader{2, "z"}, "a,,z\n1"},
      {"edit-header to its own value", abc, EditHeader{1, "b"}, nullptr},
      {"clear-cell", abc, ClearCell{0, 0}, "a,b,c\n,2,3\n4,5,6\n7,8,9"},
      {"clear-cell of an empty cell", "a,b\n,1", ClearCell{0, 0}, nullptr},
      {"clear-selection", abc, ClearSelection{0, 1, 1, 2}, "a,b,c\n1,,\n4,,\n7,8,9"},
      {"clear-selection pads short rows", "a,b,c\n1\n2,3", ClearSelection{0, 1, 0, 2}, "a,b,c\n,,\n,,"},
      {"clear-selection of empty cells", "a,b\n,x\n,y", ClearSelection{0, 1, 0, 0}, nullptr},
      {"delete-rows clamped to the table", abc, DeleteRows{1, 100}, "a,b,c\n1,2,3"},
      {"delete-rows past the end", abc, DeleteRows{3, 9}, nullptr},
      {"delete-columns", abc, DeleteColumns{1, 1}, "a,c\n1,3\n4,6\n7,9"},
      {"delete-columns of ragged rows", "a,b,c\n1\n1,2,3,4", DeleteColumns{1, 2}, "a\n1\n1,4"},
      {"delete-columns with the end before the start", abc, DeleteColumns{2, 1}, nullptr},
      {"delete every column (rows with cells beyond the header too)", "a,b\n1,2,extra\n3", DeleteColumns{0, 5}, "\"\""},
      {"add-row", abc, AddRow{1}, "a,b,c\n1,2,3\n,,\n4,5,6\n7,8,9"},
      {"add-row past the end", abc, AddRow{99}, "a,b,c\n1,2,3\n4,5,6\n7,8,9\n,,"},
      {"add-row without headers", "", AddRow{0}, "\"\"\n\"\""},
      {"add-column", "a,b\n1,2\n3", AddColumn{1}, "a,,b\n1,,2\n3,"},
      {"add-column on a table without rows", "a,b", AddColumn{2}, "a,b,\n\"\""},
      {"move-rows up", abc, MoveRows{1, 2, -1}, "a,b,c\n4,5,6\n7,8,9\n1,2,3"},
      {"move-rows down", abc, MoveRows{0, 1, 1}, "a,b,c\n7,8,9\n1,2,3\n4,5,6"},
      {"move-rows up from the top", abc, MoveRows{0, 1, -1}, nullptr},
      {"move-rows down from the bottom", abc, MoveRows{1, 2, 1}, nullptr},
      {"move-rows by any negative direction moves one", "h\n0\n1\n2\n3", MoveRows{2, 3, -5}, "h\n0\n2\n3\n1"},
      {"move-rows with the end before the start", abc, MoveRows{2, 1, 1}, nullptr},
      {"move-columns right", abc, MoveColumns{0, 0, 1}, "b,a,c\n2,1,3\n5,4,6\n8,7,9"},
      {"move-columns left", abc, MoveColumns{1, 2, -1}, "b,c,a\n2,3,1\n5,6,4\n8,9,7"},
      {"move-columns of ragged rows", "a,b,c,d,e\n0,1,2\n0,1,2,3,4,5", MoveColumns{1, 2, 1}, "a,d,b,c,e\n0,1,2\n0,3,1,2,4,5"},
      {"move-columns past the last column", abc, MoveColumns{1, 2, 1}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = session_of(c.text);
    // The dump is compared besides the text because the text hides cell counts: a row without
    // cells and a row with one empty cell are both written as two quotes.
    const std::string before = dump_table(*s);
    Json answer = mutate(*s, c.request);
    EXPECT_EQ(answer["applied"], c.after != nullptr);
    // A request that changes nothing must leave no trace: the version stays at the 1 given by the
    // parse, and no undo step is stored that would later seem to do nothing.
    if (!c.after) {
      EXPECT_EQ(s->version, 1u);
      EXPECT_EQ(dump_table(*s), before);
      EXPECT_TRUE(s->undo_stack.empty());
      continue;
    }
    EXPECT_EQ(text_of(*s), c.after);
    // The editor follows through the mirror changes alone: edit, undo, redo.
    std::u16string editor = apply_mirror_change(editor_form(c.text), answer["mirrorChange"]);
    // The editor copy started from the case's own text, so this also proves that the offsets fit
    // the text as received and not a rewritten form of it.
    EXPECT_EQ(editor, editor_form(c.after));
    // The answer carries either a change or the whole text; here the change is enough.
    EXPECT_EQ(answer["mirrorText"], nullptr);
    const std::string after = dump_table(*s);
    Json undo = undo_csv_change(*s);
    EXPECT_EQ(undo["applied"], true);
    EXPECT_EQ(dump_table(*s), before);
    editor = apply_mirror_change(editor, undo["mirrorChange"]);
    // Compared with the written form and not with c.text, since undo restores the cells but the
    // text is written anew. The empty text, for example, comes back as two quotes.
    EXPECT_EQ(editor, editor_form(text_of(*s)));
    Json redo = redo_csv_change(*s);
    EXPECT_EQ(redo["applied"], true);
    EXPECT_EQ(dump_table(*s), after);
    EXPECT_EQ(apply_mirror_change(editor, redo["mirrorChange"]), editor_form(c.after));
    // One for the parse, then one each for edit, undo and redo. Undo raises the version too; it
    // does not return to the old number.
    EXPECT_EQ(s->version, 4u);
  }
}

TEST(CsvMutation, UndoTakesBackThePaddingAnEditAdded) {
  auto s = session_of("a,b,c\n1,2");
  // Column 4 lies beyond the two cells of the row, so two empty cells are added before the x. The
  // header edit below likewise grows three headers to five.
  mutate(*s, EditCell{0, 4, "x"});
  mutate(*s, EditHeader{4, "e"});
  mutate(*s, ClearSelection{0, 0, 0, 2});
  EXPECT_EQ(text_of(*s), "a,b,c,,e\n,,,,x");
  // Undo runs from the newest edit back: first the cleared cells return, then the headers shrink
  // to three. The row keeps its padding until the third undo takes back the edit that added it.
  undo_csv_change(*s);
  undo_csv_change(*s);
  EXPECT_EQ(text_of(*s), "a,b,c\n1,2,,,x");
  undo_csv_change(*s);
  EXPECT_EQ(text_of(*s), "a,b,c\n1,2") << "no trailing delimiters are left behind";
  EXPECT_EQ(s->rows[0].size(), 2u);
}

TEST(CsvMutation, DeletingEveryColumnAndUndoingBringsBackEveryCell) {
  auto s = session_of("a,b\n1,2,3,4\n\"\"\nx");
  const std::string before = dump_table(*s);
  // Removing both header columns drops the rows as well, even the one with four cells. Undo
  // therefore has to rebuild the rows themselves, including the cells beyond the header.
  mutate(*s, DeleteColumns{0, 1});
  EXPECT_EQ(s->headers.size(), 0u);
  EXPECT_EQ(s->rows.size(), 0u);
  undo_csv_change(*s);
  EXPECT_EQ(dump_table(*s), before);
}

TEST(CsvMutation, MovingRowsDownAndUndoingKeepsEveryOtherRowInPlace) {
  auto s = session_of("h\n0\n1\n2\n3\n4\n5");
  // The block of rows 2 and 3 changes places with row 4, giving 0 1 4 2 3 5. Rows stand on both
  // sides of it, so an undo that works on the wrong range would show up in its neighbours.
  mutate(*s, MoveRows{2, 3, 1});
  EXPECT_EQ(text_of(*s), "h\n0\n1\n4\n2\n3\n5");
  undo_csv_change(*s);
  EXPECT_EQ(text_of(*s), "h\n0\n1\n2\n3\n4\n5");
}

TEST(CsvHistory, KeepsTheNewestTwoHundredEdits) {
  auto s = session_of("n\n0");
  // Counting starts at 1 because the cell holds "0"; every value differs from the one before, so
  // each edit counts as a change.
  for (int i = 1; i <= 201; ++i) ASSERT_EQ(mutate(*s, EditCell{0, 0, std::to_string(i)})["applied"], true);
  // With 201 edits the oldest step, from "0" to "1", has been dropped, which is why 200 undos end
  // at "1" and the next one is refused.
  EXPECT_EQ(s->undo_stack.size(), 200u);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(undo_csv_change(*s)["applied"], true) << i;
  Json last = undo_csv_change(*s);
  EXPECT_EQ(last["applied"], false);
  EXPECT_EQ(last["mirrorText"], nullptr);
  EXPECT_EQ(s->rows[0][0], "1") << "the state after the first edit";
  // The refused undo adds nothing to the version.
  EXPECT_EQ(s->version, 1u + 201u + 200u);
  EXPECT_EQ(s->redo_stack.size(), 200u);
}

TEST(CsvHistory, ANewEditDropsTheRedoHistoryAndANoOpEditKeepsIt) {
  auto s = session_of("a\n1");
  EXPECT_EQ(undo_csv_change(*s)["applied"], false);
  EXPECT_EQ(redo_csv_change(*s)["applied"], false);
  EXPECT_EQ(s->version, 1u);

  Json edit = mutate(*s, EditCell{0, 0, "2"});
  Json undo = undo_csv_change(*s);
  // The undo has put "1" back, so this request changes nothing and must not clear the redo step
  // that the next call needs.
  EXPECT_EQ(mutate(*s, EditCell{0, 0, "1"})["applied"], false);  // the cell already holds it
  Json redo = redo_csv_change(*s);
  EXPECT_EQ(redo["applied"], true);
  EXPECT_EQ(s->rows[0][0], "2");
  EXPECT_EQ(edit["mirrorUserEvent"], "input.table");
  EXPECT_EQ(undo["mirrorUserEvent"], "undo.table");
  EXPECT_EQ(redo["mirrorUserEvent"], "redo.table");
  // Parse, edit, undo and redo make 4; the no-op in between is not counted.
  EXPECT_EQ(redo["snapshot"]["version"], 4);

  // This puts the "2" on the redo stack again, so there is something for the real edit that
  // follows to drop.
  undo_csv_change(*s);
  mutate(*s, EditCell{0, 0, "3"});
  EXPECT_EQ(redo_csv_change(*s)["applied"], false);
}

TEST(CsvMirror, FollowsTheLiveMirrorFlagAndTheUserEvent) {
  auto s = session_of("a,b\r\n1,2\r\n");
  Json silent = mutate(*s, EditCell{0, 0, "x"}, std::nullopt);
  EXPECT_EQ(silent["applied"], true);
  EXPECT_EQ(silent["mirrorText"], nullptr);
  EXPECT_EQ(silent["mirrorUserEvent"], nullptr);
  EXPECT_EQ(silent["mirrorChange"], nullptr);
  EXPECT_EQ(s->cached_text, "a,b\r\n1,2\r\n") << "left stale, regenerated on demand";
  // The text before this edit is gone, so no change can be given: the whole text is.
  Json whole = mutate(*s, EditCell{0, 1, "z"});
  // The text is written with LF although it arrived with CR LF, but its final line break is kept.
  EXPECT_EQ(whole["mirrorText"], "a,b\nx,z\n");
  EXPECT_EQ(whole["mirrorChange"], nullptr);
  EXPECT_EQ(whole["mirrorUserEvent"], "input.table");
  // The editor is known to be current after the whole text, so a change can be given again. In
  // "a,b\nx,z\n" the z stands at offset 6.
  EXPECT_EQ(mutate(*s, EditCell{0, 1, "2"})["mirrorChange"].dump(), R"({"from":6,"to":7,"insert":"2"})");
  mutate(*s, EditCell{0, 0, "x2"}, std::nullopt);
  EXPECT_EQ(csv_session_current_text(*s), "a,b\nx2,2\n");
  EXPECT_EQ(s->cached_text_version, s->version);
  // That read refreshed the cache, not the editor: the next mirror is still the whole text.
  EXPECT_EQ(mutate(*s, EditCell{0, 0, "x"})["mirrorText"], "a,b\nx,2\n");

  s->live_mirror_enabled = false;  // as for a table of more than 100,000 rows
  Json off = mutate(*s, EditCell{0, 0, "y"});
  EXPECT_EQ(off["mirrorText"], nullptr);
  EXPECT_EQ(off["mirrorUserEvent"], nullptr);
  EXPECT_EQ(s->cached_text, "");
  EXPECT_EQ(s->cached_text_version, kNoCachedText);
  // The final line break survives although the cache was emptied, so it cannot come from the
  // cached text.
  EXPECT_EQ(csv_session_current_text(*s), "a,b\ny,2\n");
  // Version 7 is the parse plus six applied edits, the silent ones included; reading the current
  // text does not raise it.
  EXPECT_EQ(off["snapshot"].dump(),
            R"({"headers":["a","b"],"rowCount":1,"delimiter":",","errors":[],"version":7,"liveMirrorEnabled":false})");
}

}  // namespace
}  // namespace tw::csv
