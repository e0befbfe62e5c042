/*
 * Checks and decodes UTF-8 with a single judge of well-formedness, utf8_sequence_length, so the
 * validator and the decoder agree on what is malformed. They differ in response: validation stops
 * at the first bad sequence, decoding substitutes a character and goes on.
 */
#include "files/utf8.h"

#include "files/byte_scan.h"

namespace tw::files {

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// Needs `i` below bytes.size(), since the lead byte is read before any length check. A sequence
// cut off by the end of `bytes` gives 0, like a malformed one.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size() - i;
  unsigned char c = p[i];
  if (c < 0x80) return 1;
  if (c < 0xC2) return 0;  // stray continuation byte or overlong two-byte lead
  if (c < 0xE0) return left >= 2 && is_continuation(p[i + 1]) ? 2 : 0;
  if (c < 0xF0) {
    if (left < 3) return 0;
    unsigned char c1 = p[i + 1];
    // E0 needs A0..BF (no overlong form); ED needs 80..9F (no surrogate).
    unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
    unsigned char high = c == 0xED ? 0x9F : 0xBF;
    return c1 >= low && c1 <= high && is_continuation(p[i + 2]) ? 3 : 0;
  }
  if (c < 0xF5) {
    if (left < 4) return 0;
    unsigned char c1 = p[i + 1];
    // F0 needs 90..BF (no overlong form); F4 needs 80..8F (nothing above U+10FFFF).
    unsigned char low = c == 0xF0 ? 0x90 : 0x80;
    unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
    return c1 >= low && c1 <= high && is_continuation(p[i + 2]) && is_continuation(p[i + 3]) ? 4 : 0;
  }
  return 0;
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      // Skips a whole ASCII run at once; p[i] is already known to be ASCII, so the run holds at
      // least one byte.
      i += ascii_prefix_length(p + i, n - i);
      continue;
    }
    std::size_t len = utf8_sequence_length(bytes, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

char32_t next_code_point(std::string_view bytes, std::size_t& i) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t len = utf8_sequence_length(bytes, i);
  char32_t cp;
  switch (len) {
    case 1:
      cp = p[i];
      break;
    case 2:
      cp = (char32_t{p[i]} & 0x1F) << 6 | (p[i + 1] & 0x3F);
      break;
    case 3:
      // The lead gives the top 4 bits and each continuation 6 more: E2 82 AC becomes 0x2000 | 0x80
      // | 0x2C = U+20AC.
      cp = (char32_t{p[i]} & 0x0F) << 12 | (char32_t{p[i + 1]} & 0x3F) << 6 | (p[i + 2] & 0x3F);
      break;
    case 4:
      cp = (char32_t{p[i]} & 0x07) << 18 | (char32_t{p[i + 1]} & 0x3F) << 12 | (char32_t{p[i + 2]} & 0x3F) << 6 |
           (p[i + 3] & 0x3F);
      break;
    default:
      // Advancing by one keeps a valid byte after a broken sequence: E2 82 41 gives U+FFFD twice,
      // then 'A'.
      i += 1;
      return 0xFFFD;
  }
  i += len;
  return cp;
}

}  // namespace tw::files
