// Parsing an editor text into a CSV session: delimiter detection and the rules around the record reader
// (blank records skipped, first record the header, progress, cancellation).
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
#include "text/csv_reader.h"

namespace tw::csv {

inline constexpr uint64_t kProgressStride = 50'000;
inline constexpr uint64_t kLiveMirrorRowLimit = 100'000;
inline constexpr char kParseCancelled[] = "CSV parsing cancelled.";

// Counts the candidates , tab ; | : ~ outside quotes on the line (the table's rule; csv.to-json counts
// quoted ones too); the most frequent wins, a tie going to the later candidate; "," when none occurs.
char detect_delimiter_outside_quotes(std::string_view first_line);

// True when every field is empty after trimming white space.
bool is_blank_record(const std::vector<std::string_view>& fields);

// Parses `text` into a new session that keeps the text itself as its cached text. The cancel flag is
// tested before every record; `progress` hears the number of data rows after every 50,000.
Result<std::shared_ptr<CsvSession>> parse_csv_session(std::string text, const std::atomic<bool>& cancel,
                                                      const std::function<void(uint64_t)>& progress);

}  // namespace tw::csv
