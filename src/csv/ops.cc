/*
 * Carries out change lists on a session and reports the result as JSON. Edits, undo and redo all
 * end in apply_csv_mutation, which applies the changes in order, updates the history if asked,
 * advances the version and brings the editor's text up to date. Undo and redo move lists between
 * the two stacks themselves and then call it without recording. Inversion works on the changes
 * alone, so each must carry the old text and lengths its inverse needs.
 */
#include "csv/ops.h"

#include <algorithm>

#include "csv/writer.h"

namespace tw::csv {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

template <class T>
void insert_at(std::vector<T>& v, uint64_t at, T value) {
  v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), std::move(value));
}

// Only shortens: without a length, or with one the row does not exceed, the row stays as it is.
void cut(CsvRow& row, const std::optional<uint64_t>& length) {
  if (length && row.size() > *length) row.resize(*length);
}

// Sets cells of the rectangle's rows; `text` gives the new text of (row offset, column offset).
template <class Text>
void fill_range(CsvSession& s, uint64_t start_row, uint64_t end_row, uint64_t start_col, uint64_t end_col,
                const std::vector<uint64_t>* lengths, Text text) {
  // This also covers an empty table, where size() - 1 on the next line would wrap around.
  if (start_row >= s.rows.size()) return;
  const uint64_t last = std::min<uint64_t>(end_row, s.rows.size() - 1);
  for (uint64_t r = start_row; r <= last; ++r) {
    CsvRow row = s.rows[r].to_row();
    // Padding comes before the writes so that row[c] exists up to end_col, and the cut comes after
    // them. Restoring a one-cell row over columns 0..2 pads it to 3, writes the old text and two
    // empty cells, then cuts it back to 1.
    pad_row(row, end_col);
    for (uint64_t c = start_col; c <= end_col; ++c) row[c] = text(r - start_row, c - start_col);
    if (lengths && r - start_row < lengths->size()) cut(row, (*lengths)[r - start_row]);
    s.rows.assign(r, row);
  }
}

void apply(CsvSession& s, const CellChange& c) {
  if (c.row >= s.rows.size()) return;
  CsvRow row = s.rows[c.row].to_row();
  pad_row(row, c.col);
  row[c.col] = c.new_value;
  // In the inverse of an edit that lengthened the row, this drops the padding and the edited cell
  // together.
  cut(row, c.cut_to);
  s.rows.assign(c.row, row);
}

void apply(CsvSession& s, const HeaderChange& c) {
  pad_row(s.headers, c.col);
  s.headers[c.col] = c.new_value;
  cut(s.headers, c.cut_to);
}

void apply(CsvSession& s, const InsertRow& c) { s.rows.insert(std::min<uint64_t>(c.index, s.rows.size()), c.row); }

void apply(CsvSession& s, const RemoveRow& c) {
  if (c.index < s.rows.size()) s.rows.erase(c.index, c.index + 1);
}

void apply(CsvSession& s, const RemoveRows& c) {
  const uint64_t n = s.rows.size();
  const uint64_t stop = c.end >= n ? n : c.end + 1;
  if (c.start < stop) s.rows.erase(c.start, stop);
}

void apply(CsvSession& s, const InsertRows& c) {
  if (c.rows) s.rows.insert(std::min<uint64_t>(c.index, s.rows.size()), *c.rows);
}

// Each row loses exactly the cells its list holds, at the place an insertion of them would have put them.
void apply(CsvSession& s, const RemoveColumns& c) {
  const uint64_t count = s.headers.size();
  if (c.start < count) {
    const uint64_t stop = c.end >= count ? count : c.end + 1;
    s.headers.erase(s.headers.begin() + static_cast<std::ptrdiff_t>(c.start),
                    s.headers.begin() + static_cast<std::ptrdiff_t>(stop));
  }
  // The rows follow the cell lists, not the header range; without lists only the headers change.
  const size_t lists = c.cells ? c.cells->size() : 0;
  for (size_t i = 0; i < lists && i < s.rows.size(); ++i) {
    const size_t taken = (*c.cells)[i].size();
    if (taken == 0) continue;
    CsvRow row = s.rows[i].to_row();
    const size_t k = std::min(taken, row.size());
    // An insertion past a short row's end lands at that end, and this finds it again. One cell
    // inserted at column 5 of a 2-cell row sits at 2; removing it gives min(5, 3 - 1) = 2.
    const size_t at = std::min<size_t>(c.start, row.size() - k);
    row.erase(row.begin() + static_cast<std::ptrdiff_t>(at), row.begin() + static_cast<std::ptrdiff_t>(at + k));
    s.rows.assign(i, row);
  }
}

void apply(CsvSession& s, const InsertColumns& c) {
  // The position is clamped to the header before the new headers go in, and the rows below use the
  // same value.
  const uint64_t p = std::min<uint64_t>(c.index, s.headers.size());
  s.headers.insert(s.headers.begin() + static_cast<std::ptrdiff_t>(p), c.headers.begin(), c.headers.end());
  const size_t lists = c.cells ? c.cells->size() : 0;
  while (s.rows.size() < lists) s.rows.push_back(CsvRow());
  for (size_t i = 0; i < lists; ++i) {
    CsvRowView given = (*c.cells)[i];
    // An empty list means that the row had no cells in these columns, so it keeps its shorter
    // length.
    if (given.size() == 0) continue;
    CsvRow row = s.rows[i].to_row();
    // A row shorter than the position takes the cells at its end and is not padded up to the
    // column.
    const size_t at = std::min<size_t>(p, row.size());
    CsvRow added = given.to_row();
    row.insert(row.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(added.begin()),
               std::make_move_iterator(added.end()));
    s.rows.assign(i, row);
  }
}

void apply(CsvSession& s, const ClearRange& c) {
  fill_range(s, c.start_row, c.end_row, c.start_col, c.end_col, nullptr,
             [](uint64_t, uint64_t) { return std::string(); });
}

void apply(CsvSession& s, const RestoreRange& c) {
  fill_range(s, c.start_row, c.end_row, c.start_col, c.end_col, &c.lengths, [&](uint64_t r, uint64_t col) {
    return r < c.cells.size() && col < c.cells[r].size() ? c.cells[r][col] : std::string();
  });
}

// Builds the opposite change from the stored data alone. Row and cell blocks are handed on as they
// are, because the opposite change needs the same content.
CsvChange invert(const CsvChange& change) {
  return std::visit(
      Overloaded{
          [](const CellChange& c) -> CsvChange {
            // Old and new text trade places, and so do length_before and cut_to: an edit that
            // noted length 2 inverts to one that cuts to 2. Inverting twice gives back the first
            // change.
            return CellChange{c.row, c.col, c.new_value, c.old_value, c.cut_to, c.length_before};
          },
          [](const HeaderChange& c) -> CsvChange {
            return HeaderChange{c.col, c.new_value, c.old_value, c.cut_to, c.length_before};
          },
          [](const InsertRow& c) -> CsvChange { return RemoveRow{c.index, c.row}; },
          [](const RemoveRow& c) -> CsvChange { return InsertRow{c.index, c.row}; },
          [](const RemoveRows& c) -> CsvChange { return InsertRows{c.start, c.rows}; },
          [](const InsertRows& c) -> CsvChange {
            const uint64_t n = c.rows ? c.rows->size() : 0;
            // The end is inclusive: three rows inserted at 4 are removed as 4..6.
            return RemoveRows{c.index, c.index + std::max<uint64_t>(n, 1) - 1, c.rows};
          },
          [](const RemoveColumns& c) -> CsvChange { return InsertColumns{c.start, c.headers, c.cells}; },
          [](const InsertColumns& c) -> CsvChange {
            return RemoveColumns{c.index, c.index + std::max<uint64_t>(c.headers.size(), 1) - 1, c.headers, c.cells};
          },
          [](const ClearRange& c) -> CsvChange {
            return RestoreRange{c.start_row, c.end_row, c.start_col, c.end_col, c.cells, c.lengths};
          },
          [](const RestoreRange& c) -> CsvChange {
            return ClearRange{c.start_row, c.end_row, c.start_col, c.end_col, c.cells, c.lengths};
          },
      },
      change);
}

// The editor gets its text as a change of the text it already holds when that is the cached one; the
// whole text when it holds an older one (after an edit sent without a mirror).
struct Mirror {
  std::optional<std::string> text;
  std::optional<TextChange> change;
  // False over the live-mirror limit and for answers that changed nothing; mirrorUserEvent is then
  // null even if an event was passed in.
  bool given() const { return text || change; }
};

Json response(const CsvSession& s, bool applied, Mirror mirror, const std::optional<std::string>& mirror_event) {
  Json out = Json::object();
  out["snapshot"] = csv_snapshot(s);
  out["applied"] = applied;
  out["mirrorText"] = mirror.text ? Json(std::move(*mirror.text)) : Json(nullptr);
  out["mirrorUserEvent"] = mirror.given() && mirror_event ? Json(*mirror_event) : Json(nullptr);
  if (mirror.change) {
    Json change = Json::object();
    change["from"] = mirror.change->from;
    change["to"] = mirror.change->to;
    change["insert"] = std::move(mirror.change->insert);
    out["mirrorChange"] = std::move(change);
  } else {
    out["mirrorChange"] = nullptr;
  }
  return out;
}

}  // namespace

void pad_row(CsvRow& row, uint64_t col) {
  if (row.size() <= col) row.resize(col + 1);
}

void apply_change(CsvSession& session, const CsvChange& change) {
  std::visit([&](const auto& c) { apply(session, c); }, change);
}

CsvChangeList invert_change_list(const CsvChangeList& list) {
  CsvChangeList inverse;
  inverse.reserve(list.size());
  // Each inverse expects the table as its own change left it, so the last change must be undone
  // first. A move, stored as remove then insert, is undone by removing at the target and inserting
  // at the old place.
  for (auto it = list.rbegin(); it != list.rend(); ++it) inverse.push_back(invert(*it));
  return inverse;
}

Json apply_csv_mutation(CsvSession& session, CsvChangeList list, bool record, bool changed,
                        const std::optional<std::string>& mirror_user_event) {
  // Nothing moves on this path: the version, both stacks and the cached text stay as they are, and
  // the answer carries the current snapshot.
  if (!changed || list.empty()) return response(session, false, {}, std::nullopt);
  for (const CsvChange& change : list) apply_change(session, change);
  if (record) {
    session.undo_stack.push_back(std::move(list));
    while (session.undo_stack.size() > kUndoLimit) session.undo_stack.pop_front();
    // The undone changes refer to positions in a table that this edit has just altered, so they
    // can't be replayed after it.
    session.redo_stack.clear();
  }
  // Must be read before the version advances. Both stamps have to match: at version 7, a text
  // cached at 7 but mirrored at 6 means that the editor holds something older, and it gets the
  // whole text.
  const bool editor_has_cache =
      session.cached_text_version == session.version && session.mirrored_version == session.version;
  ++session.version;
  Mirror mirror;
  if (!session.live_mirror_enabled) {
    // Over the live-mirror limit only the table is kept; the text is rebuilt when someone asks for it.
    session.cached_text = std::string();
    session.cached_text_version = kNoCachedText;
  } else if (mirror_user_event) {
    // Without an event the cache and its stamps stay behind the version, so the next mirrored
    // change sends the whole text.
    std::string text = write_csv_text(session.headers, session.rows, session.delimiter, session.final_line_break);
    // The difference is taken against the old cached text, so this must come before the cache is
    // replaced. The other branch copies `text`, which is moved into the cache afterwards.
    if (editor_has_cache) mirror.change = editor_change(session.cached_text, text);
    else mirror.text = text;
    session.cached_text = std::move(text);
    session.cached_text_version = session.version;
    session.mirrored_version = session.version;
  }
  return response(session, true, std::move(mirror), mirror_user_event);
}

Json undo_csv_change(CsvSession& session) {
  if (session.undo_stack.empty()) return apply_csv_mutation(session, {}, false, false, std::nullopt);
  CsvChangeList newest = std::move(session.undo_stack.back());
  session.undo_stack.pop_back();
  // The inverse is built before `newest` is moved onto the redo stack.
  CsvChangeList inverse = invert_change_list(newest);
  session.redo_stack.push_back(std::move(newest));
  // Passes record as false: recording would push the inverse as a new edit and clear the redo
  // entry just stored.
  return apply_csv_mutation(session, std::move(inverse), false, true, std::string("undo.table"));
}

Json redo_csv_change(CsvSession& session) {
  if (session.redo_stack.empty()) return apply_csv_mutation(session, {}, false, false, std::nullopt);
  CsvChangeList newest = std::move(session.redo_stack.back());
  session.redo_stack.pop_back();
  // A copy goes back on the undo stack because the list itself is moved into the call below.
  // Stored lists keep their forward direction on both stacks, so redo applies them without
  // inverting.
  session.undo_stack.push_back(newest);
  return apply_csv_mutation(session, std::move(newest), false, true, std::string("redo.table"));
}

}  // namespace tw::csv
