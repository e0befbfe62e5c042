// The table view's edit requests, and their translation into change lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "csv/change.h"
#include "csv/session.h"

namespace tw::csv {

struct EditCell {
  uint64_t row_index = 0, col_index = 0;
  std::string new_value;
};
struct EditHeader {
  uint64_t col_index = 0;
  std::string new_value;
};
struct ClearCell {
  uint64_t row_index = 0, col_index = 0;
};
struct ClearSelection {
  uint64_t start_row = 0, end_row = 0, start_col = 0, end_col = 0;
};
struct DeleteRows {
  uint64_t start = 0, end = 0;
};
struct DeleteColumns {
  uint64_t start = 0, end = 0;
};
struct AddRow {
  uint64_t index = 0;
};
struct AddColumn {
  uint64_t index = 0;
};
// Only the sign of `direction` counts: below 0 moves up (left), otherwise down (right), by one.
struct MoveRows {
  uint64_t start = 0, end = 0;
  int32_t direction = 0;
};
struct MoveColumns {
  uint64_t start = 0, end = 0;
  int32_t direction = 0;
};

using CsvMutationRequest = std::variant<EditCell, EditHeader, ClearCell, ClearSelection, DeleteRows, DeleteColumns,
                                        AddRow, AddColumn, MoveRows, MoveColumns>;

// The changes that carry out the request on the table as it stands, or none when it would change
// nothing. Requests beyond the table (a row past the end, a block whose end lies before its start or
// past the table) change nothing either, so every stored change list can be inverted exactly.
std::optional<CsvChangeList> build_change_list(const CsvMutationRequest& request, const CsvSession& session);

}  // namespace tw::csv
