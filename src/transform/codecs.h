// Byte codecs behind the encoder and decoder transformations: Base64, hexadecimal digits and gzip,
// plus the description of the first fault in bytes that should be UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tw::transform {

enum class Base64Variant {
  Standard,       // "+" and "/", padded, padding required and canonical
  UrlSafe,        // "-" and "_", no padding written or accepted
  UrlSafePadded,  // "-" and "_", padded, padding required and canonical
};

std::string encode_base64(std::string_view bytes, Base64Variant variant);

// Strict decoding: no white space, canonical padding, zero spare bits in the last symbol. Nothing on
// success; otherwise the description ("Invalid symbol 10, offset 76.", "Invalid padding", ...).
std::optional<std::string> decode_base64(std::string_view text, Base64Variant variant, std::string& out);

// Nothing for UTF-8; otherwise "invalid utf-8 sequence of N bytes from index I" or "incomplete utf-8 byte
// sequence from index I" for the first fault.
std::optional<std::string> utf8_error(std::string_view bytes);

// Each byte as two upper-case hexadecimal digits, high nibble first.
void append_hex(std::string& out, std::string_view bytes);

// Pairs of hexadecimal digits, with space, tab, LF, FF and CR skipped anywhere. Nothing on success;
// otherwise the message the run fails with.
std::optional<std::string> decode_hex(std::string_view text, std::string& out,
                                      const std::function<bool()>& cancelled = {});

inline constexpr std::size_t kGzipOutputLimit = 209'715'200;  // "200 MB"

struct GzipResult {
  enum class Status { Done, Cancelled, Failed };
  Status status = Status::Done;
  std::string bytes;
  std::string message;  // the run's failure message when Failed
};

// One gzip member (no name, no time stamp, OS 255) at deflate level 6. `before_chunk(end)` runs before
// each 65,536-byte chunk with the chunk's end offset; a true answer cancels.
GzipResult gzip_compress(std::string_view data, const std::function<bool(std::size_t end)>& before_chunk = {});

// The first gzip member of `member`, its CRC-32 and length checked, refusing output beyond `limit`.
// `cancelled()` is asked before each read of at most 65,536 bytes; `after_read(consumed)` hears after
// each read how many compressed bytes have been taken in so far (in steps of 32,768).
GzipResult gzip_decompress(std::string_view member, std::size_t limit = kGzipOutputLimit,
                           const std::function<bool()>& cancelled = {},
                           const std::function<void(std::size_t consumed)>& after_read = {});

}  // namespace tw::transform
