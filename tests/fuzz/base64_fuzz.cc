// The strict Base64 reader: whatever it accepts is the one canonical form, so encoding what it read
// gives the input back; and every encoding reads back to its bytes. Same answer twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transform/codecs.h"

using tw::transform::Base64Variant;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (Base64Variant v : {Base64Variant::Standard, Base64Variant::UrlSafe, Base64Variant::UrlSafePadded}) {
    std::string bytes;
    const auto error = tw::transform::decode_base64(input, v, bytes);
    std::string again;
    if (error != tw::transform::decode_base64(input, v, again)) std::abort();
    if (!error && tw::transform::encode_base64(bytes, v) != input) std::abort();
    const std::string encoded = tw::transform::encode_base64(input, v);
    std::string back;
    if (tw::transform::decode_base64(encoded, v, back) || back != input) std::abort();
  }
  return 0;
}
