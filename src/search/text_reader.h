// Reading a file for the content search: sequential reads (never a memory map), then a byte-order
// mark decides the decoding: a UTF-8 mark is removed, UTF-16 is transcoded to UTF-8, anything else
// passes unchanged (no validation, no binary detection).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tw::search {

// Regular files only: a FIFO, socket, device or folder is refused (the open never blocks).
Result<std::string> read_search_text(const std::filesystem::path& path);

// The same into `buffer`, whose storage is reused from file to file. False when the file cannot be read.
bool read_search_text_into(const std::filesystem::path& path, std::string& buffer);

// The byte-order-mark step alone. UTF-16 code units that do not form a character, and a lone
// trailing byte, become U+FFFD.
std::string decode_by_byte_order_mark(std::string bytes);

// Each ill-formed UTF-8 sequence as U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// The lossy copy only when `bytes` needs repair; nothing for valid UTF-8.
std::optional<std::string> repaired_utf8(std::string_view bytes);

}  // namespace tw::search
