#include "csv/writer.h"

#include <string_view>

namespace tw::csv {
namespace {

class RecordWriter {
 public:
  RecordWriter(std::string& out, char delimiter) : out_(out), delimiter_(delimiter) {}

  void field(std::string_view cell) {
    if (cell.find_first_of(special()) == std::string_view::npos) {
      out_.append(cell);
      return;
    }
    out_.push_back('"');
    for (size_t start = 0;;) {
      size_t quote = cell.find('"', start);
      if (quote == std::string_view::npos) {
        out_.append(cell.substr(start));
        break;
      }
      out_.append(cell.substr(start, quote + 1 - start));
      out_.push_back('"');
      start = quote + 1;
    }
    out_.push_back('"');
  }

  template <class Cells>
  void record(const Cells& cells, size_t count) {
    if (count == 0 || (count == 1 && cells[0].empty())) {
      out_.append("\"\"\n");
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      if (i) out_.push_back(delimiter_);
      field(cells[i]);
    }
    out_.push_back('\n');
  }

 private:
  std::string_view special() const { return {specials_, 4}; }
  std::string& out_;
  char delimiter_;
  char specials_[4] = {delimiter_, '"', '\r', '\n'};
};

}  // namespace

std::string write_csv_text(const std::vector<std::string>& headers, const CsvRows& rows, char delimiter,
                           bool final_line_break) {
  std::string out;
  // Sized from the table itself: the cells' bytes, a separator or line break per cell, a little for quotes.
  size_t header_bytes = 0;
  for (const auto& h : headers) header_bytes += h.size() + 1;
  size_t estimate = header_bytes + rows.total_text_bytes() + rows.total_cells() + rows.size() * 3 + 2;
  out.reserve(estimate + estimate / 64);
  RecordWriter writer(out, delimiter);
  writer.record(headers, headers.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    CsvRowView row = rows[i];
    writer.record(row, row.size());
  }
  if (!final_line_break && !out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace tw::csv
