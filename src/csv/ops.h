// Applying change lists to a session: the one step behind edits, undo and redo.
#pragma once

#include <optional>
#include <string>

#include "csv/change.h"
#include "csv/session.h"

namespace tw::csv {

inline constexpr size_t kUndoLimit = 200;

// Appends empty cells until the row has at least col + 1.
void pad_row(CsvRow& row, uint64_t col);

// Applies one change to the table (positions clamped to the table as it stands).
void apply_change(CsvSession& session, const CsvChange& change);

// The list that undoes `list`: the inverse of each change, last change first.
CsvChangeList invert_change_list(const CsvChangeList& list);

// Applies the list when `changed`, records it for undo when `record` (dropping the redo history),
// advances the version and produces the mirror. Answers the CsvMutationResponse
// {"snapshot","applied","mirrorText","mirrorUserEvent","mirrorChange"}: the mirror is a change
// {"from","to","insert"} of the text of the version before, or, when that text was no longer cached, the
// whole text.
// REQUIRES: the session is not shared, or the registry's lock is held (CsvSessionRegistry calls it).
Json apply_csv_mutation(CsvSession& session, CsvChangeList list, bool record, bool changed,
                        const std::optional<std::string>& mirror_user_event);

// Undo and redo of the newest stored change list; the not-applied answer when there is none.
Json undo_csv_change(CsvSession& session);
Json redo_csv_change(CsvSession& session);

}  // namespace tw::csv
