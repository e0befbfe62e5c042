// Brotli (RFC 7932) decompression of the embedded page's files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tw {

// Decompresses `stored`, which must decode to exactly `plain_size` bytes.
Result<std::string> brotli_decompress(std::string_view stored, std::size_t plain_size);

}  // namespace tw
