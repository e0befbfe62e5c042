// Reading a document's text from disk: the size limit, regular files only, cancellation between
// chunks, decoding and line-ending detection.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "files/read_error.h"
#include "files/text_format.h"

namespace tw::files {

struct DecodedFile {
  std::string text;
  TextEncoding encoding;
  LineEnding line_ending;
};

// Bytes asked of the system per read: the granularity of a cancel.
inline constexpr std::size_t kReadChunkBytes = 262'144;

// "File read cancelled." once the flag is set.
Status check_read_cancelled(const std::atomic<bool>& cancelled);

// "File is too large (300.0 MB). The maximum allowed size is 200 MB." for 314,572,800 bytes.
std::string file_too_large_message(std::uint64_t size);

// The checks before a read, on the path's status (links followed): it can be read, it is a regular
// file (FIFOs, sockets, devices and folders are refused) and within the size limit. Answers the size.
Result<std::uint64_t> inspect_document_file(const std::string& path);

// Sees all the bytes read so far after each chunk, while the newest is still in cache.
using ChunkObserver = std::function<void(std::string_view bytes_so_far)>;

// Reads every byte of an open descriptor in kReadChunkBytes chunks, checking `cancelled` before
// each; `expected_size` (the size the system reports) only sizes the buffer.
Result<std::string> read_all_bytes(int fd, const std::atomic<bool>& cancelled, std::size_t expected_size,
                                   const ChunkObserver& on_chunk = nullptr);

// How a large file is read: in parts, side by side on several threads, each of which takes the page
// faults of its own part of the text. Tests force small parts onto small files.
struct PartedReadOptions {
  // Files the system reports at least this large; smaller ones are read in one pass.
  std::size_t from_bytes = std::size_t{32} << 20;
  // Rounded up to an even count of at least four.
  std::size_t part_bytes = std::size_t{4} << 20;
  // Bytes asked of the system per read within a part; decoding reads through a buffer of this size
  // on each thread.
  std::size_t chunk_bytes = 65'536;
  // 0: one per processor, at most eight. Fewer than two reads in one pass.
  unsigned threads = 0;
  // Test seam: runs on a part's thread after each chunk it reads.
  std::function<void()> after_chunk;
};

// The blocking read of a document: opens `path` without blocking (a FIFO swapped in after
// inspection is refused on the open descriptor), reads, then decodes in `encoding` or detects it
// when none is given. `default_line_ending_is_crlf` is asked after every successful decode and
// decides the line ending of a text without breaks. A file whose size changes during a read in parts
// is read again in one pass.
Result<DecodedFile, ReadFileError> read_document_text(const std::string& path, const std::atomic<bool>& cancelled,
                                                      std::optional<TextEncoding> encoding,
                                                      const std::function<bool()>& default_line_ending_is_crlf,
                                                      const PartedReadOptions& parts = {});

}  // namespace tw::files
