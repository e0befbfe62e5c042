// The CSV text of a table: what the editor mirror, the flush, the clipboard copy and autosave get.
#pragma once

#include <string>
#include <vector>

#include "csv/row_store.h"

namespace tw::csv {

// The header record, then one record per row with its own number of fields, each ended by LF except the
// last unless `final_line_break`. A field is quoted (quotes doubled) exactly when it holds the delimiter, a
// quote, CR or LF; a record with no cells or one empty cell is written as "".
std::string write_csv_text(const std::vector<std::string>& headers, const CsvRows& rows, char delimiter,
                           bool final_line_break = false);

}  // namespace tw::csv
