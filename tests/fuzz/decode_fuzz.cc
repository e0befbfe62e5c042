// Any bytes: detection and decoding end in text or an error record, never a crash; decoded text is
// valid UTF-8 and survives a round trip through its detected encoding and through each other encoding
// that can hold it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/decode.h"
#include "files/encode.h"
#include "text/utf8.h"

namespace {

using tw::files::TextEncoding;

void expect_round_trip(const std::string& text, TextEncoding encoding) {
  auto bytes = tw::files::encode_text_as(text, encoding);
  if (!bytes.ok()) {
    // Only Windows-1252 may refuse a character.
    if (encoding != TextEncoding::kWindows1252) __builtin_trap();
    return;
  }
  auto back = tw::files::decode_text_as(*bytes, encoding);
  if (!back.ok() || *back != text) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  auto decoded = tw::files::detect_and_decode(bytes);
  if (decoded.ok()) {
    if (!tw::text::is_valid_utf8(decoded->text)) __builtin_trap();
    expect_round_trip(decoded->text, decoded->encoding);
    for (auto encoding : {TextEncoding::kUtf8, TextEncoding::kUtf8Bom, TextEncoding::kUtf16Le,
                          TextEncoding::kUtf16Be, TextEncoding::kWindows1252})
      expect_round_trip(decoded->text, encoding);
  }
  for (auto encoding : {TextEncoding::kUtf8, TextEncoding::kUtf16Le, TextEncoding::kWindows1252}) {
    auto as = tw::files::decode_text_as(bytes, encoding);
    if (as.ok() && !tw::text::is_valid_utf8(*as)) __builtin_trap();
  }
  return 0;
}
