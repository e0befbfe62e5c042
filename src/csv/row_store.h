// The data rows of a CSV table in a compact form: each row's cells live packed in one slice of a
// chunked arena (cell end offsets, then the cell bytes), so a table of millions of rows costs a few
// bytes per cell beyond its text instead of one heap string per cell.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::csv {

// One row as a list of cell texts: what edits and their undo records hold.
using CsvRow = std::vector<std::string>;

// A read-only view of one stored row; valid until the store is next changed.
class CsvRowView {
 public:
  CsvRowView() = default;
  CsvRowView(const char* data, uint32_t cells, uint32_t text_bytes)
      : data_(data), cells_(cells), text_bytes_(text_bytes) {}

  size_t size() const { return cells_; }
  std::string_view operator[](size_t i) const;
  // Total bytes of all cells.
  size_t text_bytes() const { return text_bytes_; }
  CsvRow to_row() const;

 private:
  uint32_t end_of(size_t i) const;
  const char* data_ = nullptr;
  uint32_t cells_ = 0;
  uint32_t text_bytes_ = 0;
};

class CsvRows {
 public:
  CsvRows() = default;
  CsvRows(CsvRows&& other) noexcept { *this = std::move(other); }
  CsvRows& operator=(CsvRows&& other) noexcept;
  CsvRows(const CsvRows&) = delete;
  CsvRows& operator=(const CsvRows&) = delete;

  size_t size() const { return refs_.size(); }
  bool empty() const { return refs_.empty(); }
  CsvRowView operator[](size_t i) const;

  void push_back(std::span<const std::string_view> cells);
  void push_back(const CsvRow& row);
  // Inserts at `at` (at most size()).
  void insert(size_t at, const CsvRow& row);
  void insert(size_t at, std::span<const CsvRow> rows);
  // Inserts copies of every row of `block` (another store) at `at`.
  void insert(size_t at, const CsvRows& block);
  // A new store holding copies of rows [first, last).
  CsvRows copy_range(size_t first, size_t last) const;
  // Removes rows [first, last).
  void erase(size_t first, size_t last);
  // Replaces row i's cells (the old slice becomes garbage, reclaimed by a later compaction).
  void assign(size_t i, const CsvRow& row);
  void reserve(size_t rows) { refs_.reserve(rows); }

  // Bytes of cell text and cells over all rows: what the text writer reserves from.
  size_t total_text_bytes() const;
  size_t total_cells() const;

 private:
  struct Ref {
    const char* data;
    uint32_t cells;
    uint32_t text_bytes;
  };
  template <class Cells>
  Ref encode(const Cells& cells);
  Ref encode_view(CsvRowView row);
  char* allocate(size_t bytes);
  static size_t encoded_size(uint32_t cells, uint32_t text_bytes);
  void release(const Ref& ref) { garbage_ += encoded_size(ref.cells, ref.text_bytes); }
  void compact_if_wasteful();

  std::vector<Ref> refs_;
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* cursor_ = nullptr;
  size_t left_ = 0;
  size_t allocated_ = 0;  // bytes handed out over the chunks' life
  size_t garbage_ = 0;    // of those, the bytes no row refers to any more
};

}  // namespace tw::csv
