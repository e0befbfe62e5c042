#include "config/brotli.h"

#include <brotli/decode.h>

namespace tw {

Result<std::string> brotli_decompress(std::string_view stored, std::size_t plain_size) {
  std::string plain(plain_size, '\0');
  size_t decoded = plain_size;
  // The buffer holds exactly plain_size bytes, so a longer stream fails for want of room.
  auto rc = BrotliDecoderDecompress(stored.size(), reinterpret_cast<const uint8_t*>(stored.data()), &decoded,
                                    reinterpret_cast<uint8_t*>(plain.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS) return fail("Brotli stream is corrupt or longer than expected.");
  if (decoded != plain_size) return fail("Brotli stream is shorter than expected.");
  return plain;
}

}  // namespace tw
