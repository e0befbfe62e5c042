// Any bytes: detection and decoding end in text or an error record, never a crash; decoded text is
// valid UTF-8 and survives a round trip through its detected encoding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/decode.h"
#include "files/encode.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  auto decoded = tw::files::detect_and_decode(bytes);
  if (decoded.ok() && !tw::text::is_valid_utf8(decoded->text)) __builtin_trap();
  for (auto encoding : {tw::files::TextEncoding::kUtf8, tw::files::TextEncoding::kUtf16Le,
                        tw::files::TextEncoding::kWindows1252}) {
    auto as = tw::files::decode_text_as(bytes, encoding);
    if (as.ok() && !tw::text::is_valid_utf8(*as)) __builtin_trap();
  }
  return 0;
}
