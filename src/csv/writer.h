// The CSV text of a table: what the editor mirror, the flush, the clipboard copy and autosave get.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "csv/row_store.h"

namespace tw::csv {

// The header record, then one record per row with its own number of fields, each ended by LF except the
// last unless `final_line_break`. A field is quoted (quotes doubled) exactly when it holds the delimiter, a
// quote, CR or LF; a record with no cells or one empty cell is written as "".
std::string write_csv_text(const std::vector<std::string>& headers, const CsvRows& rows, char delimiter,
                           bool final_line_break = false);

// A replacement of positions [from, to) by `insert` in the editor's text. Positions count UTF-16 code
// units, with CR LF as one line break, as the page's editor counts them.
struct TextChange {
  uint64_t from = 0, to = 0;
  std::string insert;
};

// The one change that turns `before` into `after`: their common start and common end stay. Its ends never
// split a character or a CR LF pair, so the page can apply it to its own copy of `before` without a diff.
TextChange editor_change(std::string_view before, std::string_view after);

}  // namespace tw::csv
