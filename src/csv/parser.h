// Parsing an editor text into a CSV session: delimiter detection, the record reader, and the rules
// around it (blank records skipped, first record the header, progress, cancellation).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "csv/session.h"

namespace tw::csv {

inline constexpr uint64_t kProgressStride = 50'000;
inline constexpr uint64_t kLiveMirrorRowLimit = 100'000;
inline constexpr char kParseCancelled[] = "CSV parsing cancelled.";

// Counts the candidates , tab ; | : ~ outside quotes on the line; the most frequent wins, a tie going to
// the later candidate; "," when none occurs.
char detect_csv_delimiter(std::string_view first_line);

// Splits a text into records and fields: quote ", a doubled quote inside quotes for one quote, records
// ending at CR, LF or CR LF, any number of fields per record, nothing trimmed. Lenient: text after a
// closing quote joins the field, an unclosed quote runs to the end of the text, so it never fails.
class CsvReader {
 public:
  CsvReader(std::string_view text, char delimiter);
  // The next record's fields, valid until the next call; false at the end of the text.
  bool next(std::vector<std::string_view>& fields);

 private:
  struct Span {
    size_t offset;
    size_t length;
    bool in_scratch;
  };
  size_t scan_plain(size_t pos) const;

  std::string_view text_;
  size_t pos_ = 0;
  char delimiter_;
  bool stops_[256] = {};
  std::string scratch_;
  std::vector<Span> spans_;
};

// True when every field is empty after trimming white space.
bool is_blank_record(const std::vector<std::string_view>& fields);

// Parses `text` into a new session that keeps the text itself as its cached text. The cancel flag is
// tested before every record; `progress` hears the number of data rows after every 50,000.
Result<std::shared_ptr<CsvSession>> parse_csv_session(std::string text, const std::atomic<bool>& cancel,
                                                      const std::function<void(uint64_t)>& progress);

}  // namespace tw::csv
