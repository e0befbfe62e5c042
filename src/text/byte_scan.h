// Word-at-a-time byte scans shared by the codecs: texts reach 200 MB and are mostly ASCII.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tw::text {

inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
inline constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;

inline std::uint64_t load_u64(const void* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Number of leading bytes of data[0, n) below 0x80.
inline std::size_t ascii_prefix_length(const unsigned char* data, std::size_t n) {
  std::size_t i = 0;
  while (i + 16 <= n && ((load_u64(data + i) | load_u64(data + i + 8)) & kHighBits) == 0) i += 16;
  while (i + 8 <= n) {
    std::uint64_t high = load_u64(data + i) & kHighBits;
    if (high != 0) {
      if constexpr (std::endian::native == std::endian::little) return i + std::countr_zero(high) / 8;
      break;
    }
    i += 8;
  }
  while (i < n && data[i] < 0x80) ++i;
  return i;
}

// The lowest set high bit marks the first zero byte of v exactly (carries only run upwards).
inline std::uint64_t zero_byte_marks(std::uint64_t v) { return (v - kLowBits) & ~v & kHighBits; }

// Position of the first CR or LF at or after `from`, or text.size().
inline std::size_t find_line_break(std::string_view text, std::size_t from) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  std::size_t i = from;
  if constexpr (std::endian::native == std::endian::little) {
    while (i + 8 <= n) {
      std::uint64_t w = load_u64(p + i);
      std::uint64_t marks = zero_byte_marks(w ^ (kLowBits * '\n')) | zero_byte_marks(w ^ (kLowBits * '\r'));
      if (marks != 0) return i + std::countr_zero(marks) / 8;
      i += 8;
    }
  }
  while (i < n && p[i] != '\n' && p[i] != '\r') ++i;
  return i;
}

inline std::size_t count_byte(std::string_view text, char byte) {
  std::size_t count = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const void* hit = std::memchr(p, byte, static_cast<std::size_t>(end - p));
    if (hit == nullptr) break;
    ++count;
    p = static_cast<const char*>(hit) + 1;
  }
  return count;
}

}  // namespace tw::text
