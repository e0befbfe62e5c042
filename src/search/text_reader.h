// Reading a file for the content search: sequential reads (never a memory map), then a byte-order
// mark decides the decoding: a UTF-8 mark is removed, UTF-16 is transcoded to UTF-8, anything else
// passes unchanged (no validation, no binary detection).
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tw::search {

// Regular files only: a FIFO, socket, device or folder is refused (the open never blocks).
Result<std::string> read_search_text(const std::filesystem::path& path);

// The size and modification time of a file, as its open file told them.
struct SearchFileMetadata {
  std::uint64_t size_bytes = 0;
  struct timespec modified {};
};

// A file read for the content search into storage kept from file to file: each file is opened once,
// its size taken from the open file, its bytes read straight into the storage (never zero-filled first).
class SearchTextBuffer {
 public:
  enum class Outcome { kRead, kUnreadable, kTooLarge };
  // Regular files only; a file over `max_bytes` is not read.
  Outcome read(const std::filesystem::path& path, std::uint64_t max_bytes);
  // The decoded text of the last file read: without a UTF-8 byte-order mark, UTF-16 transcoded.
  std::string_view text() const { return text_; }
  // The last file's metadata, whenever it was a regular file (read or too large).
  const std::optional<SearchFileMetadata>& metadata() const { return metadata_; }

 private:
  void reserve(std::size_t bytes);

  std::unique_ptr<char[]> storage_;
  std::size_t capacity_ = 0;
  std::string decoded_;  // UTF-16 files only
  std::string_view text_;
  std::optional<SearchFileMetadata> metadata_;
};

// The byte-order-mark step alone. UTF-16 code units that do not form a character, and a lone
// trailing byte, become U+FFFD.
std::string decode_by_byte_order_mark(std::string bytes);

// Each ill-formed UTF-8 sequence as U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// The lossy copy only when `bytes` needs repair; nothing for valid UTF-8.
std::optional<std::string> repaired_utf8(std::string_view bytes);

}  // namespace tw::search
