#include "csv/writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace tw::csv {
namespace {

class RecordWriter {
 public:
  RecordWriter(std::string& out, char delimiter) : out_(out), delimiter_(delimiter) {
    for (unsigned char c : {static_cast<unsigned char>(delimiter), static_cast<unsigned char>('"'),
                            static_cast<unsigned char>('\r'), static_cast<unsigned char>('\n')})
      special_[c] = true;
  }

  void field(std::string_view cell) {
    // A table lookup per byte: the mirror writes every cell of the table at each edit, and find_first_of
    // with a set of four costs several times more.
    bool quoted = false;
    for (unsigned char c : cell) quoted |= special_[c];
    if (!quoted) {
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
  std::string& out_;
  char delimiter_;
  std::array<bool, 256> special_{};
};

// Block-wise memcmp first: a table's text runs to megabytes and the two texts mostly agree.
size_t common_prefix(std::string_view a, std::string_view b) {
  const size_t limit = std::min(a.size(), b.size());
  constexpr size_t kBlock = 4096;
  size_t n = 0;
  while (n + kBlock <= limit && std::memcmp(a.data() + n, b.data() + n, kBlock) == 0) n += kBlock;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// The common end of a and b, at most `limit` bytes long.
size_t common_suffix(std::string_view a, std::string_view b, size_t limit) {
  constexpr size_t kBlock = 4096;
  const char* ea = a.data() + a.size();
  const char* eb = b.data() + b.size();
  size_t n = 0;
  while (n + kBlock <= limit && std::memcmp(ea - n - kBlock, eb - n - kBlock, kBlock) == 0) n += kBlock;
  while (n < limit && ea[-1 - static_cast<std::ptrdiff_t>(n)] == eb[-1 - static_cast<std::ptrdiff_t>(n)]) ++n;
  return n;
}

bool continuation(std::string_view s, size_t i) {
  return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}
bool at(std::string_view s, size_t i, char c) { return i < s.size() && s[i] == c; }

uint64_t editor_length(std::string_view s) {
  uint64_t n = 0;
  // A lead byte is one UTF-16 unit, a four-byte sequence's lead two; continuation bytes none.
  for (unsigned char c : s) n += static_cast<uint64_t>((c & 0xC0) != 0x80) + static_cast<uint64_t>(c >= 0xF0);
  for (size_t p = s.find("\r\n"); p != std::string_view::npos; p = s.find("\r\n", p + 2)) --n;
  return n;
}

}  // namespace

TextChange editor_change(std::string_view before, std::string_view after) {
  size_t prefix = common_prefix(before, after);
  // Back to a character's start, and never between the CR and the LF of one line break.
  while (prefix > 0 && (continuation(before, prefix) || continuation(after, prefix))) --prefix;
  if (prefix > 0 && before[prefix - 1] == '\r' && (at(before, prefix, '\n') || at(after, prefix, '\n'))) --prefix;
  size_t suffix = common_suffix(before, after, std::min(before.size(), after.size()) - prefix);
  while (suffix > 0 && continuation(before, before.size() - suffix)) --suffix;
  if (suffix > 0 && before[before.size() - suffix] == '\n') {
    const size_t b = before.size() - suffix, a = after.size() - suffix;
    if ((b > prefix && before[b - 1] == '\r') || (a > prefix && after[a - 1] == '\r')) --suffix;
  }
  TextChange change;
  change.from = editor_length(before.substr(0, prefix));
  change.to = change.from + editor_length(before.substr(prefix, before.size() - suffix - prefix));
  change.insert = std::string(after.substr(prefix, after.size() - suffix - prefix));
  return change;
}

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
