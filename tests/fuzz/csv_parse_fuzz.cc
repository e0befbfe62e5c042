// The CSV parser and the table's text: the table read back from its own text is the same table (under
// the same delimiter), and edits picked from the input's last bytes are undone and redone exactly.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "csv/mutation.h"
#include "csv/ops.h"
#include "csv/parser.h"
#include "csv/writer.h"
#include "text/unicode.h"

namespace {

using namespace tw::csv;

std::string table_of(const tw::CsvSession& s) {
  std::string out;
  auto add = [&out](const auto& cells, size_t n) {
    out += std::to_string(n) + ":";
    for (size_t i = 0; i < n; ++i) out += std::to_string(cells[i].size()) + "=" + std::string(cells[i]) + ";";
    out += "\n";
  };
  add(s.headers, s.headers.size());
  for (size_t i = 0; i < s.rows.size(); ++i) add(s.rows[i], s.rows[i].size());
  return out;
}

// Reads a text the way the session parse does, with a given delimiter.
std::string reread(std::string_view text, char delimiter) {
  tw::CsvSession s;
  tw::text::LenientCsvReader reader(tw::text::trim_blank_lines(text), delimiter);
  std::vector<std::string_view> fields;
  bool have_headers = false;
  while (reader.next(fields)) {
    if (is_blank_record(fields)) continue;
    if (!have_headers) {
      s.headers.assign(fields.begin(), fields.end());
      have_headers = true;
    } else {
      s.rows.push_back(fields);
    }
  }
  return table_of(s);
}

CsvMutationRequest pick(uint8_t a, uint8_t b, uint8_t c) {
  const uint64_t x = a % 5, y = b % 5;
  const int32_t dir = (c & 1) ? 1 : -1;
  switch (c % 10) {
    case 0: return EditCell{x, y, std::string(1, static_cast<char>('a' + (a % 3)))};
    case 1: return EditHeader{y, "h"};
    case 2: return ClearCell{x, y};
    case 3: return ClearSelection{x, x + b % 3, y, y + a % 2};
    case 4: return DeleteRows{x, x + y};
    case 5: return DeleteColumns{y, y + x % 2};
    case 6: return AddRow{x};
    case 7: return AddColumn{y};
    case 8: return MoveRows{x, x + b % 2, dir};
    default: return MoveColumns{y, y + a % 2, dir};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::atomic<bool> cancel{false};
  auto parsed = parse_csv_session(text, cancel, nullptr);
  if (!parsed.ok()) std::abort();
  tw::CsvSession& s = *parsed.value();
  if (s.cached_text != text) std::abort();
  const std::string table = table_of(s);
  const std::string written = write_csv_text(s.headers, s.rows, s.delimiter);
  if (reread(written, s.delimiter) != table) std::abort();

  // Up to four edits from the last twelve bytes; undoing them all restores the table, redoing them all
  // brings back the edited one.
  size_t applied = 0;
  for (size_t i = 0; i + 3 <= size && i < 12; i += 3) {
    const uint8_t* p = data + size - 3 - i;
    auto list = build_change_list(pick(p[0], p[1], p[2]), s);
    const bool changed = list.has_value();
    auto answer = apply_csv_mutation(s, changed ? std::move(*list) : CsvChangeList{}, true, changed, std::nullopt);
    applied += changed;
  }
  const std::string edited = table_of(s);
  for (size_t i = 0; i < applied; ++i) undo_csv_change(s);
  if (table_of(s) != table) std::abort();
  for (size_t i = 0; i < applied; ++i) redo_csv_change(s);
  if (table_of(s) != edited) std::abort();
  return 0;
}
