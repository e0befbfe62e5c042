// The gzip reader on any bytes: no crash, no output past its limit, and what it reads compresses and
// reads back to the same bytes; any input compresses and reads back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transform/codecs.h"

using tw::transform::GzipResult;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr std::size_t kLimit = 1 << 20;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const GzipResult read = tw::transform::gzip_decompress(input, kLimit);
  if (read.bytes.size() > kLimit) std::abort();
  if (read.status == GzipResult::Status::Done) {
    const GzipResult again = tw::transform::gzip_decompress(tw::transform::gzip_compress(read.bytes).bytes, kLimit);
    if (again.status != GzipResult::Status::Done || again.bytes != read.bytes) std::abort();
  } else if (read.message.empty()) {
    std::abort();
  }
  const GzipResult packed = tw::transform::gzip_compress(input);
  const GzipResult unpacked = tw::transform::gzip_decompress(packed.bytes, kLimit);
  if (unpacked.status != GzipResult::Status::Done || unpacked.bytes != input) std::abort();
  return 0;
}
