/*
 * Packs table rows into slices of a growing arena and hands them back as views. A write goes
 * through encode, which measures the cells, takes a slice from allocate and records its address,
 * cell count and text size in a Ref; a read finds the cells again from those three values. Row
 * order lives in refs_ alone, so inserting and erasing shift Refs and leave the cell bytes in
 * place. Erasing and replacing count the old slice as garbage, and compact_if_wasteful may then
 * move the rows, which ends the life of earlier views.
 */
#include "csv/row_store.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tw::csv {
namespace {

constexpr size_t kChunkBytes = size_t{1} << 20;
// Rows whose cells fit in 64 KiB store their end offsets in two bytes, others in four.
constexpr uint32_t kShortRowLimit = 65536;

// The last end offset equals the row's whole text size, so 65535 still fits in two bytes and 65536
// needs four. Writer and reader both derive the width from that size, so it is not stored.
size_t offset_width(uint32_t text_bytes) { return text_bytes < kShortRowLimit ? 2 : 4; }

}  // namespace

uint32_t CsvRowView::end_of(size_t i) const {
  if (offset_width(text_bytes_) == 2) {
    uint16_t v;
    // Slices follow one another without padding, so an offset can sit at an odd address; memcpy
    // can read it there, a plain uint16_t load may not.
    std::memcpy(&v, data_ + i * 2, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, data_ + i * 4, 4);
  return v;
}

// Cells "ab", "" and "c" have the ends 2, 2, 3 and their text starts 6 bytes in, so cell 1 runs
// from 2 to 2 and is empty. The caller keeps i below size().
std::string_view CsvRowView::operator[](size_t i) const {
  const char* text = data_ + cells_ * offset_width(text_bytes_);
  uint32_t begin = i == 0 ? 0 : end_of(i - 1);
  return {text + begin, end_of(i) - begin};
}

CsvRow CsvRowView::to_row() const {
  CsvRow row;
  row.reserve(cells_);
  for (size_t i = 0; i < cells_; ++i) row.emplace_back((*this)[i]);
  return row;
}

size_t CsvRows::encoded_size(uint32_t cells, uint32_t text_bytes) {
  return cells * offset_width(text_bytes) + text_bytes;
}

char* CsvRows::allocate(size_t bytes) {
  if (bytes == 0) return nullptr;
  allocated_ += bytes;
  if (bytes > kChunkBytes / 4) {  // a big row gets a chunk of its own, leaving the current one open
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
    return chunks_.back().get();
  }
  // What is left of the open chunk is given up here: less than 256 KiB, and not counted in
  // allocated_.
  if (left_ < bytes) {
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkBytes));
    cursor_ = chunks_.back().get();
    left_ = kChunkBytes;
  }
  char* out = cursor_;
  cursor_ += bytes;
  left_ -= bytes;
  return out;
}

template <class Cells>
CsvRows::Ref CsvRows::encode(const Cells& cells) {
  size_t text_bytes = 0;
  for (const auto& c : cells) text_bytes += c.size();
  const auto n = static_cast<uint32_t>(cells.size());
  const auto bytes32 = static_cast<uint32_t>(text_bytes);
  char* data = allocate(encoded_size(n, bytes32));
  const size_t width = offset_width(bytes32);
  char* text = data + n * width;
  uint32_t end = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const auto& c = cells[i];
    // An empty string_view may have a null data pointer, which memcpy must not be given even for
    // zero bytes.
    if (!c.empty()) std::memcpy(text + end, c.data(), c.size());
    end += static_cast<uint32_t>(c.size());
    if (width == 2) {
      auto v = static_cast<uint16_t>(end);
      std::memcpy(data + i * 2, &v, 2);
    } else {
      std::memcpy(data + i * 4, &end, 4);
    }
  }
  return Ref{data, n, bytes32};
}

// The moved-from store is left empty: its open chunk now belongs to the other.
CsvRows& CsvRows::operator=(CsvRows&& other) noexcept {
  refs_ = std::exchange(other.refs_, {});
  // The arrays keep their addresses when the vector moves, so the Refs taken over stay valid. The
  // chunks this store held before are freed here.
  chunks_ = std::exchange(other.chunks_, {});
  cursor_ = std::exchange(other.cursor_, nullptr);
  left_ = std::exchange(other.left_, 0);
  allocated_ = std::exchange(other.allocated_, 0);
  garbage_ = std::exchange(other.garbage_, 0);
  return *this;
}

CsvRowView CsvRows::operator[](size_t i) const {
  const Ref& r = refs_[i];
  return CsvRowView(r.data, r.cells, r.text_bytes);
}

void CsvRows::push_back(std::span<const std::string_view> cells) { refs_.push_back(encode(cells)); }
void CsvRows::push_back(const CsvRow& row) { refs_.push_back(encode(row)); }

void CsvRows::insert(size_t at, const CsvRow& row) {
  refs_.insert(refs_.begin() + static_cast<std::ptrdiff_t>(at), encode(row));
}

void CsvRows::insert(size_t at, std::span<const CsvRow> rows) {
  // The slices are encoded first and their Refs inserted in one go, so the rows after the
  // insertion point shift once.
  std::vector<Ref> fresh;
  fresh.reserve(rows.size());
  for (const CsvRow& row : rows) fresh.push_back(encode(row));
  refs_.insert(refs_.begin() + static_cast<std::ptrdiff_t>(at), fresh.begin(), fresh.end());
}

CsvRows::Ref CsvRows::encode_view(CsvRowView row) {
  std::vector<std::string_view> cells;
  cells.reserve(row.size());
  for (size_t c = 0; c < row.size(); ++c) cells.push_back(row[c]);
  return encode(cells);
}

void CsvRows::insert(size_t at, const CsvRows& block) {
  std::vector<Ref> fresh;
  fresh.reserve(block.size());
  for (size_t i = 0; i < block.size(); ++i) fresh.push_back(encode_view(block[i]));
  refs_.insert(refs_.begin() + static_cast<std::ptrdiff_t>(at), fresh.begin(), fresh.end());
}

CsvRows CsvRows::copy_range(size_t first, size_t last) const {
  CsvRows out;
  out.refs_.reserve(last - first);
  for (size_t i = first; i < last; ++i) out.refs_.push_back(out.encode_view((*this)[i]));
  return out;
}

void CsvRows::erase(size_t first, size_t last) {
  // The slice sizes are read from the Refs, so they are counted before the Refs go.
  for (size_t i = first; i < last; ++i) release(refs_[i]);
  refs_.erase(refs_.begin() + static_cast<std::ptrdiff_t>(first), refs_.begin() + static_cast<std::ptrdiff_t>(last));
  compact_if_wasteful();
}

void CsvRows::assign(size_t i, const CsvRow& row) {
  release(refs_[i]);
  refs_[i] = encode(row);
  compact_if_wasteful();
}

size_t CsvRows::total_text_bytes() const {
  size_t total = 0;
  for (const Ref& r : refs_) total += r.text_bytes;
  return total;
}

size_t CsvRows::total_cells() const {
  size_t total = 0;
  for (const Ref& r : refs_) total += r.cells;
  return total;
}

// Edits leave old slices behind; once they outweigh the live rows (and are worth the copy), every row
// is packed again into fresh chunks.
void CsvRows::compact_if_wasteful() {
  constexpr size_t kMinGarbage = size_t{16} << 20;
  // With 20 MiB of garbage, 50 MiB handed out is left alone (40 < 50), while 40 MiB is packed
  // again.
  if (garbage_ < kMinGarbage || garbage_ * 2 < allocated_) return;
  // The copy goes to a separate store because the old slices must live until the last row is read;
  // the new one starts with no garbage.
  CsvRows packed;
  packed.refs_.reserve(refs_.size());
  for (size_t i = 0; i < refs_.size(); ++i) packed.refs_.push_back(packed.encode_view((*this)[i]));
  *this = std::move(packed);
}

}  // namespace tw::csv
