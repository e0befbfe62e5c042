/*
 * Turns an edit request into the changes that carry it out; the session is only read here.
 * build_change_list picks a builder by the request's type, and the builder checks or clamps the
 * positions and copies the text that its changes will displace. Those copies travel inside the
 * changes, so a list can later be inverted without looking at the table. Where a list holds two
 * changes, the second one's positions refer to the table as the first leaves it.
 */
#include "csv/mutation.h"

#include <algorithm>

namespace tw::csv {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// A missing row or cell reads as empty text, so callers can't tell a short row from an empty cell
// here; they compare lengths for that. The view points into the session's rows.
std::string_view cell_text(const CsvSession& s, uint64_t row, uint64_t col) {
  if (row >= s.rows.size()) return {};
  CsvRowView r = s.rows[row];
  return col < r.size() ? r[col] : std::string_view();
}

// Both bounds are inclusive and must lie inside the table, hence the + 1 for the half-open
// copy_range. The block is shared and const, so a move's two changes and their inverses can use
// one copy.
RowBlock copy_rows(const CsvSession& s, uint64_t first, uint64_t last) {
  return std::make_shared<const CsvRows>(s.rows.copy_range(first, last + 1));
}

// Every row's cells first..last (those it has): what removing those columns takes from it.
RowBlock copy_column_cells(const CsvSession& s, uint64_t first, uint64_t last) {
  auto cells = std::make_shared<CsvRows>();
  cells->reserve(s.rows.size());
  std::vector<std::string_view> taken;
  for (size_t i = 0; i < s.rows.size(); ++i) {
    CsvRowView r = s.rows[i];
    taken.clear();
    for (uint64_t c = first; c <= last && c < r.size(); ++c) taken.push_back(r[c]);
    // A row that ends before `first` still gets its empty list, because list i must belong to row
    // i when the change is applied.
    cells->push_back(taken);
  }
  return cells;
}

std::vector<std::string> copy_headers(const CsvSession& s, uint64_t first, uint64_t last) {
  return {s.headers.begin() + static_cast<std::ptrdiff_t>(first), s.headers.begin() + static_cast<std::ptrdiff_t>(last) + 1};
}

using Built = std::optional<CsvChangeList>;

Built edit_cell(const CsvSession& s, uint64_t row, uint64_t col, std::string value) {
  if (row >= s.rows.size()) return std::nullopt;
  std::string_view old = cell_text(s, row, col);
  // A missing cell counts as empty, so writing empty text past the end of a row is no change and
  // does not lengthen the row.
  if (old == value) return std::nullopt;
  size_t length = s.rows[row].size();
  CellChange change{row, col, std::string(old), std::move(value), std::nullopt, std::nullopt};
  // Applying the change pads a short row, so its length is kept for undo. With 2 cells and col 4
  // the row grows to 5, and the inverse cuts it back to 2.
  if (length <= col) change.length_before = length;
  return CsvChangeList{std::move(change)};
}

Built edit_header(const CsvSession& s, const EditHeader& r) {
  std::string_view old = r.col_index < s.headers.size() ? std::string_view(s.headers[r.col_index]) : std::string_view();
  if (old == r.new_value) return std::nullopt;
  HeaderChange change{r.col_index, std::string(old), r.new_value, std::nullopt, std::nullopt};
  if (s.headers.size() <= r.col_index) change.length_before = s.headers.size();
  return CsvChangeList{std::move(change)};
}

Built clear_selection(const CsvSession& s, const ClearSelection& r) {
  // The last column must exist in the header, while a last row past the end is clamped below. The
  // check on start_row also rejects an empty table, which keeps size() - 1 from wrapping.
  if (r.start_row > r.end_row || r.start_col > r.end_col || r.start_row >= s.rows.size() ||
      r.end_col >= s.headers.size())
    return std::nullopt;
  const uint64_t end_row = std::min<uint64_t>(r.end_row, s.rows.size() - 1);
  ClearRange change{r.start_row, end_row, r.start_col, r.end_col, {}, {}};
  bool any = false;
  for (uint64_t row = r.start_row; row <= end_row; ++row) {
    auto& texts = change.cells.emplace_back();
    for (uint64_t col = r.start_col; col <= r.end_col; ++col) {
      texts.emplace_back(cell_text(s, row, col));
      any = any || !texts.back().empty();
    }
    // Clearing pads short rows up to end_col; the old length lets undo remove that padding.
    change.lengths.push_back(s.rows[row].size());
  }
  // A rectangle whose cells are all empty or missing gives no change, so short rows are not padded
  // for nothing.
  if (!any) return std::nullopt;
  return CsvChangeList{std::move(change)};
}

Built delete_rows(const CsvSession& s, const DeleteRows& r) {
  const uint64_t n = s.rows.size();
  // Testing end against n first avoids overflow in end + 1. With 10 rows, 7..99 gives stop 10 and
  // removes 7..9; a reversed 5..3 gives stop 4 and is rejected by the next line.
  const uint64_t stop = r.end >= n ? n : r.end + 1;
  if (r.start >= stop) return std::nullopt;
  return CsvChangeList{RemoveRows{r.start, stop - 1, copy_rows(s, r.start, stop - 1)}};
}

Built delete_columns(const CsvSession& s, const DeleteColumns& r) {
  const uint64_t count = s.headers.size();
  if (r.start >= count || r.end < r.start) return std::nullopt;
  const uint64_t last = std::min(r.end, count - 1);
  if (r.start == 0 && last == count - 1) {
    // A table without columns has no rows. The rows go first, whole, so that undo brings back every
    // cell, also those beyond the header.
    CsvChangeList list;
    if (!s.rows.empty()) list.push_back(RemoveRows{0, s.rows.size() - 1, copy_rows(s, 0, s.rows.size() - 1)});
    list.push_back(RemoveColumns{0, last, copy_headers(s, 0, last), nullptr});
    return list;
  }
  return CsvChangeList{RemoveColumns{r.start, last, copy_headers(s, r.start, last), copy_column_cells(s, r.start, last)}};
}

Built add_row(const CsvSession& s, const AddRow& r) {
  // The position is clamped here, not on apply, so the undo removes the row that was added.
  const uint64_t index = std::min<uint64_t>(r.index, s.rows.size());
  // The new row gets one empty cell per header, and at least one cell even when there are no
  // headers.
  return CsvChangeList{InsertRow{index, CsvRow(std::max<size_t>(s.headers.size(), 1))}};
}

Built add_column(const CsvSession& s, const AddColumn& r) {
  const uint64_t index = std::min<uint64_t>(r.index, s.headers.size());
  if (s.rows.empty()) {
    // The new cell needs a row to live in; as a change of its own, undo takes that row away again.
    return CsvChangeList{InsertColumns{index, {""}, nullptr}, InsertRow{0, CsvRow(1)}};
  }
  auto cells = std::make_shared<CsvRows>();
  cells->reserve(s.rows.size());
  const std::string_view empty_cell[1] = {};
  // Each list holds one empty cell rather than none, since applying the change skips rows whose
  // list is empty.
  for (size_t i = 0; i < s.rows.size(); ++i) cells->push_back(empty_cell);
  return CsvChangeList{InsertColumns{index, {""}, std::move(cells)}};
}

Built move_rows(const CsvSession& s, const MoveRows& r) {
  const uint64_t n = s.rows.size();
  if (r.start > r.end || r.end >= n) return std::nullopt;
  const bool up = r.direction < 0;
  // Moving down needs a row below the block. With 5 rows, 2..3 passes (3 + 2 = 5) and 3..4 does
  // not (4 + 2 > 5).
  if (up ? r.start == 0 : r.end + 2 > n) return std::nullopt;
  auto rows = copy_rows(s, r.start, r.end);
  // The target counts positions after the block is taken out. Moving 2..3 down in 0 1 2 3 4 leaves
  // 0 1 4, and inserting at 3 gives 0 1 4 2 3.
  const uint64_t target = up ? r.start - 1 : r.start + 1;
  return CsvChangeList{RemoveRows{r.start, r.end, rows}, InsertRows{target, rows}};
}

Built move_columns(const CsvSession& s, const MoveColumns& r) {
  const uint64_t count = s.headers.size();
  if (r.start > r.end || r.end >= count) return std::nullopt;
  const bool left = r.direction < 0;
  if (left ? r.start == 0 : r.end + 2 > count) return std::nullopt;
  auto headers = copy_headers(s, r.start, r.end);
  auto cells = copy_column_cells(s, r.start, r.end);
  const uint64_t target = left ? r.start - 1 : r.start + 1;
  // Braced initializers are evaluated left to right, so RemoveColumns has copied headers and cells
  // before InsertColumns moves them away.
  return CsvChangeList{RemoveColumns{r.start, r.end, headers, cells}, InsertColumns{target, std::move(headers), std::move(cells)}};
}

}  // namespace

std::optional<CsvChangeList> build_change_list(const CsvMutationRequest& request, const CsvSession& s) {
  // ClearCell runs as an edit to empty text and so shares its no-change check and its length
  // record. Each request type needs a handler here, or the visit does not compile.
  return std::visit(
      Overloaded{
          [&](const EditCell& r) { return edit_cell(s, r.row_index, r.col_index, r.new_value); },
          [&](const EditHeader& r) { return edit_header(s, r); },
          [&](const ClearCell& r) { return edit_cell(s, r.row_index, r.col_index, std::string()); },
          [&](const ClearSelection& r) { return clear_selection(s, r); },
          [&](const DeleteRows& r) { return delete_rows(s, r); },
          [&](const DeleteColumns& r) { return delete_columns(s, r); },
          [&](const AddRow& r) { return add_row(s, r); },
          [&](const AddColumn& r) { return add_column(s, r); },
          [&](const MoveRows& r) { return move_rows(s, r); },
          [&](const MoveColumns& r) { return move_columns(s, r); },
      },
      request);
}

}  // namespace tw::csv
