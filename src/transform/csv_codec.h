// A CSV reader and writer: double-quote quoting with doubled quotes inside, records ending at CR, LF or
// CR LF, any number of fields per record.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tw::transform {

// Reads records one at a time from text held by the caller. Lenient like common spreadsheet readers:
// an empty line is no record, a quote inside an unquoted field is kept as a character, text after a
// closing quote joins the field, and a quoted field open at the end of the text ends there. It never
// fails.
class CsvReader {
 public:
  CsvReader(std::string_view text, char delimiter) : s_(text), delimiter_(delimiter) {}

  // The next record's fields, unquoted and untrimmed; false at the end of the text.
  bool next(std::vector<std::string>& fields);
  // Bytes of the text read so far.
  std::size_t consumed() const { return pos_; }

 private:
  std::string_view s_;
  char delimiter_;
  std::size_t pos_ = 0;
};

// Appends one record ending with LF. A field is quoted only when it holds the delimiter, a double quote,
// CR or LF; quotes inside are doubled. A record of no bytes at all (no field, or one empty field) is
// written as two double quotes, so that it does not read back as an empty line.
void append_csv_record(std::string& out, const std::vector<std::string_view>& fields, char delimiter = ',');

// The delimiter csv.to-json reads with, from the first line: the most frequent of ",", TAB, ";", "|", ":"
// and "~" (quoted ones count too), the later one on a tie, "," when none occurs.
char detect_csv_delimiter(std::string_view first_line);

}  // namespace tw::transform
