// The CSV writer of json.to-csv and the delimiter rule of csv.to-json; both read with text::LenientCsvReader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/csv_reader.h"

namespace tw::transform {

// Appends one record ending with LF. A field is quoted only when it holds the delimiter, a double quote,
// CR or LF; quotes inside are doubled. A record of no bytes at all (no field, or one empty field) is
// written as two double quotes, so that it does not read back as an empty line.
void append_csv_record(std::string& out, const std::vector<std::string_view>& fields, char delimiter = ',');

// The delimiter csv.to-json reads with, from the first line: the most frequent of ",", TAB, ";", "|", ":"
// and "~", quoted ones counted too (the table does not count them), the later one on a tie, "," when none
// occurs.
char detect_delimiter_counting_quoted(std::string_view first_line);

}  // namespace tw::transform
