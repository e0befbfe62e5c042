// The Windows-1252 code page. Bytes 0x00-0x7F and 0xA0-0xFF stand for the code points of the same
// value; 0x80-0x9F follow Microsoft's table, in which 0x81, 0x8D, 0x8F, 0x90 and 0x9D are undefined.
#pragma once

#include <array>
#include <cstdint>

namespace tw::files {

// Code points of the bytes 0x80-0x9F; 0 marks the five undefined bytes.
inline constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

inline bool is_undefined_windows1252_byte(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F && kWindows1252High[byte - 0x80] == 0;
}

// The code point a defined byte stands for.
inline char32_t windows1252_code_point(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? char32_t{kWindows1252High[byte - 0x80]} : char32_t{byte};
}

// The byte for `code_point`, or -1 when Windows-1252 cannot hold it. U+0080-U+009F are all
// refused, the five undefined positions included, so that everything written reads back.
inline int windows1252_byte(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) return static_cast<int>(code_point);
  if (code_point < 0x100) return -1;
  for (int i = 0; i < 32; ++i) {
    if (kWindows1252High[static_cast<std::size_t>(i)] == code_point) return 0x80 + i;
  }
  return -1;
}

}  // namespace tw::files
