// Any query text: the parsed pairs, serialised and parsed again, are the same pairs, and decoding what
// the encoder wrote gives the text back (malformed
// UTF-8 read as the decoder reads it).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/form_urlencoded.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto pairs = tw::text::parse_form_urlencoded(input);
  const std::string written = tw::text::serialize_form_urlencoded(pairs);
  if (tw::text::parse_form_urlencoded(written) != pairs) __builtin_trap();

  std::string encoded;
  tw::text::append_form_urlencoded(encoded, input);
  if (tw::text::form_urldecode(encoded) != tw::text::to_valid_utf8(input)) __builtin_trap();
  return 0;
}
