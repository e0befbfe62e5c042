// Primitive changes of a CSV table. Each carries the old and the new state of what it touches, so that
// applying it and applying its inverse are both exact.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "csv/row_store.h"

namespace tw::csv {

using CellLists = std::vector<std::vector<std::string>>;

// `length_before` is the row's (or header list's) length before a change that lengthened it; a change
// with `cut_to` shortens the row back to that length afterwards, so undoing an edit beyond the end of a
// short row also removes the empty cells it added.
struct CellChange {
  uint64_t row = 0, col = 0;
  std::string old_value, new_value;
  std::optional<uint64_t> length_before, cut_to;
};
struct HeaderChange {
  uint64_t col = 0;
  std::string old_value, new_value;
  std::optional<uint64_t> length_before, cut_to;
};
struct InsertRow {
  uint64_t index = 0;
  CsvRow row;
};
struct RemoveRow {
  uint64_t index = 0;
  CsvRow row;
};
// A block of whole rows, packed like the table and never changed once made: a move's two changes, the
// inverse built by undo and the copy redo keeps all share it.
using RowBlock = std::shared_ptr<const CsvRows>;

struct RemoveRows {
  uint64_t start = 0, end = 0;
  RowBlock rows;
};
struct InsertRows {
  uint64_t index = 0;
  RowBlock rows;
};
// Row i of `cells` holds exactly the cells that table row i loses (or, for an insertion, gains); null
// or shorter than the table: the other rows are left alone.
struct RemoveColumns {
  uint64_t start = 0, end = 0;
  std::vector<std::string> headers;
  RowBlock cells;
};
struct InsertColumns {
  uint64_t index = 0;
  std::vector<std::string> headers;
  RowBlock cells;
};
// `lengths` holds each row's length before the clear; restoring cuts the rows back to it.
struct ClearRange {
  uint64_t start_row = 0, end_row = 0, start_col = 0, end_col = 0;
  CellLists cells;
  std::vector<uint64_t> lengths;
};
struct RestoreRange {
  uint64_t start_row = 0, end_row = 0, start_col = 0, end_col = 0;
  CellLists cells;
  std::vector<uint64_t> lengths;
};

using CsvChange = std::variant<CellChange, HeaderChange, InsertRow, RemoveRow, RemoveRows, InsertRows, RemoveColumns,
                               InsertColumns, ClearRange, RestoreRange>;
using CsvChangeList = std::vector<CsvChange>;

}  // namespace tw::csv
