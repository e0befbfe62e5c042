// The CSV reader never fails and never loops; what it reads, the writer writes so that it reads back to
// the same records. The first byte picks the delimiter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/csv_reader.h"
#include "transform/csv_codec.h"

namespace {

std::vector<std::vector<std::string>> read_all(std::string_view text, char delimiter) {
  tw::text::LenientCsvReader reader(text, delimiter);
  std::vector<std::vector<std::string>> records;
  std::vector<std::string_view> fields;
  std::size_t last = 0;
  while (reader.next(fields)) {
    if (reader.consumed() <= last || reader.consumed() > text.size()) std::abort();
    last = reader.consumed();
    records.emplace_back(fields.begin(), fields.end());
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char delimiter = tw::text::kCsvDelimiterCandidates[data[0] % sizeof tw::text::kCsvDelimiterCandidates];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto records = read_all(text, delimiter);
  std::string written;
  for (const auto& record : records) {
    std::vector<std::string_view> fields(record.begin(), record.end());
    tw::transform::append_csv_record(written, fields, delimiter);
  }
  if (read_all(written, delimiter) != records) std::abort();
  return 0;
}
