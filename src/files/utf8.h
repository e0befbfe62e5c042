// Strict UTF-8: the well-formed sequences of the Unicode standard only (no overlong forms, no
// encoded surrogates, nothing above U+10FFFF).
#pragma once

#include <cstddef>
#include <string_view>

namespace tw::files {

bool is_valid_utf8(std::string_view bytes);

// Writes the UTF-8 form of `code_point` (a scalar value) at `out`; answers the number of bytes.
inline std::size_t put_utf8(char* out, char32_t code_point) {
  auto* o = reinterpret_cast<unsigned char*>(out);
  if (code_point < 0x80) {
    o[0] = static_cast<unsigned char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    o[0] = static_cast<unsigned char>(0xC0 | (code_point >> 6));
    o[1] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    o[0] = static_cast<unsigned char>(0xE0 | (code_point >> 12));
    o[1] = static_cast<unsigned char>(0x80 | ((code_point >> 6) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
    return 3;
  }
  o[0] = static_cast<unsigned char>(0xF0 | (code_point >> 18));
  o[1] = static_cast<unsigned char>(0x80 | ((code_point >> 12) & 0x3F));
  o[2] = static_cast<unsigned char>(0x80 | ((code_point >> 6) & 0x3F));
  o[3] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
  return 4;
}

// Length of the well-formed sequence starting at bytes[i], or 0 when it is malformed.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i);

// Decodes the sequence at bytes[i] and advances i past it. A malformed sequence gives U+FFFD and
// advances by one byte; callers that need strictness validate first.
char32_t next_code_point(std::string_view bytes, std::size_t& i);

}  // namespace tw::files
