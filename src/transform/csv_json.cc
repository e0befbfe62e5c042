// csv.to-json and json.to-csv.
#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>

#include "text/unicode.h"
#include "transform/csv_codec.h"
#include "transform/json_bodies.h"

namespace tw::transform {
namespace {

// Records between two progress reports; the cancel flag is looked at for each record instead.
constexpr std::size_t kProgressRecords = 500;
// The largest CSV text json.to-csv writes: a wider or longer table is refused rather than exhausting
// memory. No reservation of either body goes beyond it.
constexpr std::size_t kCsvOutputLimit = std::size_t{1} << 30;
// Caps only the first reservation of json.to-csv, which rests on a guess; a longer output grows as
// it is appended to.
constexpr std::size_t kCsvReserveLimit = std::size_t{64} << 20;

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Returns a view into the same bytes, and an empty one when there is nothing but white space.
// Unicode spaces stay.
std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// Saturating a × b.
std::size_t times(std::size_t a, std::size_t b) {
  // Dividing the maximum by a finds the overflow before it happens; the test for zero guards that
  // division.
  if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) return std::numeric_limits<std::size_t>::max();
  return a * b;
}

// The next record; an empty line holds none here.
bool next_record(text::LenientCsvReader& reader, std::string_view text, std::vector<std::string_view>& fields) {
  // Reads past line endings at the reader's position before the real record, so a blank line
  // between records gives no empty object. What these reads leave in the fields is replaced by the
  // last read.
  while (reader.consumed() < text.size() && (text[reader.consumed()] == '\n' || text[reader.consumed()] == '\r')) {
    reader.next(fields);
  }
  return reader.next(fields);
}

// A null pointer stands for a key the row does not have and gives the same empty cell as a JSON
// null. Nested arrays and objects go into the cell as compact JSON.
std::string json_to_csv_cell(const JsonValue* value) {
  if (!value) return {};
  switch (value->kind()) {
    case JsonValue::Kind::Null: return {};
    case JsonValue::Kind::Boolean: return value->as_bool() ? "true" : "false";
    case JsonValue::Kind::String: return value->as_string();
    case JsonValue::Kind::Array:
    case JsonValue::Kind::Object: return write_json_compact(*value);
    default: return json_number_text(*value);
  }
}

}  // namespace

char detect_delimiter_counting_quoted(std::string_view first_line) {
  char chosen = ',';
  std::size_t best = 0;
  for (char candidate : text::kCsvDelimiterCandidates) {
    const auto count = static_cast<std::size_t>(std::count(first_line.begin(), first_line.end(), candidate));
    // The test for zero keeps "," when no candidate occurs, since best starts at 0. With ">=" a
    // later candidate wins a tie: "a,b;c" has one of each and gives ";".
    if (count > 0 && count >= best) {
      chosen = candidate;
      best = count;
    }
  }
  return chosen;
}

TransformationOutcome transform_csv_to_json(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  // Only whole blank lines go: an empty first header cell or empty last cells are part of the table.
  const std::string_view text = text::trim_blank_lines(ctx.text);
  if (text.empty()) {
    return transformation_outcome(ctx, "[]", "Converted CSV to JSON.", "CSV is already valid JSON.");
  }
  std::string_view first_line = text.substr(0, text.find('\n'));
  // The size comparison holds only when a line feed follows, so a CR that ends the whole text is
  // not taken for half of a CRLF.
  if (!first_line.empty() && first_line.back() == '\r' && first_line.size() < text.size()) {
    first_line.remove_suffix(1);
  }
  text::LenientCsvReader reader(text, detect_delimiter_counting_quoted(first_line));
  std::vector<std::string_view> fields;
  // The first record names the columns. Its names are copied out below because the same vector
  // receives each later record.
  next_record(reader, text, fields);
  std::vector<std::string> headers;  // each name as a JSON string, written once; empty for a skipped column
  headers.reserve(fields.size());
  for (std::string_view name : fields) {
    std::string quoted;
    // Names keep their surrounding white space, unlike the cells, which are trimmed.
    if (!name.empty()) append_json_string(quoted, name);
    headers.push_back(std::move(quoted));
  }

  const ProgressSteps steps = progress_steps(text.size());
  std::string out;
  // Three times the input leaves room for the keys repeated in each object; this is a guess, not a
  // bound.
  out.reserve(std::min(times(text.size(), 3), kCsvOutputLimit));
  out.push_back('[');
  std::size_t k = 0;
  while (true) {
    if (auto f = ensure_not_cancelled(ctx)) return *f;
    if (!next_record(reader, text, fields)) break;
    if (k % kProgressRecords == 0) {
      maybe_report_progress(ctx, steps, static_cast<uint32_t>(std::min<std::size_t>(reader.consumed(), UINT32_MAX)));
    }
    if (k > 0) out.push_back(',');
    out.append("\n  {");
    bool written = false;
    // The shorter of the two lengths ends the row. With headers a and b, the record "1" gives only
    // a, and "1,2,3" loses its 3.
    for (std::size_t i = 0; i < fields.size() && i < headers.size(); ++i) {
      if (headers[i].empty()) continue;
      out.append(written ? ",\n    " : "\n    ");
      written = true;
      out.append(headers[i]);
      out.append(": ");
      // Cells are written as JSON strings, so 12 becomes "12" and an empty cell "".
      append_json_string(out, trim_ascii(fields[i]));
    }
    // When no column has a name, the object closes on the same line as "{}".
    out.append(written ? "\n  }" : "}");
    ++k;
  }
  out.append(k > 0 ? "\n]" : "]");
  return transformation_outcome(ctx, std::move(out), "Converted CSV to JSON.", "CSV is already valid JSON.");
}

TransformationOutcome transform_json_to_csv(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  auto read = read_strict_json(text::trim(ctx.text));
  if (auto* error = std::get_if<std::string>(&read)) return Failure{"Invalid JSON: " + *error};
  // Refers into the parsed result, as do the header views and cell pointers below, so that result
  // has to outlive them.
  const JsonValue& value = std::get<JsonValue>(read);
  if (!value.is_array()) return Failure{"JSON to CSV requires a top-level JSON array (e.g. [{...}, {...}])."};
  const auto& rows = value.as_array();
  std::string out;
  if (!rows.empty()) {
    std::vector<std::string_view> headers;
    std::unordered_map<std::string_view, std::size_t> column_of;
    // The first pass checks each row and gathers the columns in order of first appearance:
    // [{"a":1},{"b":2,"a":3}] gives a,b. Columns must be complete before the header record is
    // written.
    for (const JsonValue& row : rows) {
      if (!row.is_object()) return Failure{"JSON to CSV requires an array of objects (e.g. [{...}, {...}])."};
      if (auto f = ensure_not_cancelled(ctx)) return *f;
      for (const auto& member : row.as_object().members()) {
        // The index stored is the header count before the push, which is the position the new name
        // takes. A known key fails to insert and adds no column.
        if (column_of.emplace(member.first, headers.size()).second) headers.push_back(member.first);
      }
    }
    // Every record takes at least one byte a column (delimiters and the line feed).
    const std::size_t records = rows.size() + 1;
    // Rows without keys still take space, so zero columns count as one here.
    if (times(records, std::max<std::size_t>(headers.size(), 1)) > kCsvOutputLimit) {
      return Failure{"CSV write error: a table of " + std::to_string(records) + " records and " +
                     std::to_string(headers.size()) + " columns exceeds the 1 GiB output limit"};
    }
    // Assumes about 50 bytes a cell.
    out.reserve(std::min(times(times(records, headers.size()), 50), kCsvReserveLimit));
    append_csv_record(out, headers);

    const ProgressSteps steps = progress_steps(rows.size());
    std::vector<const JsonValue*> cells(headers.size());
    // Owns the cell texts that the views in fields point to, so it has to live until the record is
    // appended.
    std::vector<std::string> texts(headers.size());
    std::vector<std::string_view> fields(headers.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      if (auto f = ensure_not_cancelled(ctx)) return *f;
      if (k % kProgressRecords == 0) maybe_report_progress(ctx, steps, static_cast<uint32_t>(k));
      // Clears the previous row's pointers; otherwise a key missing from this row would repeat the
      // older value.
      std::fill(cells.begin(), cells.end(), nullptr);
      // The lookup finds each key because the first pass entered the keys of all rows.
      for (const auto& member : rows[k].as_object().members()) cells[column_of.at(member.first)] = &member.second;
      for (std::size_t i = 0; i < headers.size(); ++i) {
        texts[i] = json_to_csv_cell(cells[i]);
        // Set again for each row, since assigning a new text can move its buffer.
        fields[i] = texts[i];
      }
      append_csv_record(out, fields);
      // The earlier check knew only the smallest possible size; this one measures the real text
      // after each record.
      if (out.size() > kCsvOutputLimit) return Failure{"CSV write error: the output exceeds the 1 GiB limit"};
    }
  }
  return transformation_outcome(ctx, std::move(out), "Converted JSON to CSV.", "JSON is already valid CSV.");
}

}  // namespace tw::transform
