// The hex reader: what it accepts is pairs of digits with white space between, so writing what it read
// gives the digits back in upper case; and every written text reads back to its bytes.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transform/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string bytes;
  if (!tw::transform::decode_hex(input, bytes)) {
    std::string digits;
    for (char c : input) {
      if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') {
        digits.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
      }
    }
    std::string written;
    tw::transform::append_hex(written, bytes);
    if (written != digits) std::abort();
  }
  std::string written;
  tw::transform::append_hex(written, input);
  std::string back;
  if (tw::transform::decode_hex(written, back) || back != input) std::abort();
  return 0;
}
