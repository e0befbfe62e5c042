// The one CSV record reader, shared by the table and the CSV conversions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tw::text {

// The delimiters a CSV text is tried for, in the order ties are broken (the later one wins).
inline constexpr char kCsvDelimiterCandidates[] = {',', '\t', ';', '|', ':', '~'};

// Splits a text into records and fields: quote ", a doubled quote inside quotes for one quote, records
// ending at CR, LF or CR LF, any number of fields per record, nothing trimmed; an empty line is a record
// of one empty field. Lenient: a quote inside an unquoted field is kept as a character, text after a
// closing quote joins the field, an unclosed quote runs to the end of the text, so it never fails.
class LenientCsvReader {
 public:
  LenientCsvReader(std::string_view text, char delimiter);
  // The next record's fields, valid until the next call; false at the end of the text.
  bool next(std::vector<std::string_view>& fields);
  // Bytes of the text read so far.
  std::size_t consumed() const { return pos_; }

 private:
  struct Span {
    std::size_t offset;
    std::size_t length;
    bool in_scratch;
  };
  std::size_t scan_plain(std::size_t pos) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  char delimiter_;
  bool stops_[256] = {};
  std::string scratch_;
  std::vector<Span> spans_;
};

}  // namespace tw::text
