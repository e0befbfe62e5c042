#include "text/utf8.h"

#include "text/byte_scan.h"

namespace tw::text {

namespace {

struct LeadRule {
  unsigned char trail_count;  // 0 marks a byte that starts no sequence
  unsigned char low;          // range of the first trailing byte; later ones are 80..BF
  unsigned char high;
};

// E0 and F0 refuse overlong forms, ED refuses surrogates, F4 refuses anything above U+10FFFF.
LeadRule lead_rule(unsigned char c) {
  if (c < 0xC2) return {0, 0, 0};
  if (c < 0xE0) return {1, 0x80, 0xBF};
  if (c == 0xE0) return {2, 0xA0, 0xBF};
  if (c == 0xED) return {2, 0x80, 0x9F};
  if (c < 0xF0) return {2, 0x80, 0xBF};
  if (c == 0xF0) return {3, 0x90, 0xBF};
  if (c < 0xF4) return {3, 0x80, 0xBF};
  if (c == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};
}

// Length of the well-formed sequence at i (negative: minus the length of its maximal subpart).
std::ptrdiff_t scan_sequence(const unsigned char* p, std::size_t left) {
  if (p[0] < 0x80) return 1;
  const LeadRule rule = lead_rule(p[0]);
  if (rule.trail_count == 0) return -1;
  for (std::size_t k = 1; k <= rule.trail_count; ++k) {
    const unsigned char low = k == 1 ? rule.low : 0x80;
    const unsigned char high = k == 1 ? rule.high : 0xBF;
    if (k >= left || p[k] < low || p[k] > high) return -static_cast<std::ptrdiff_t>(k);
  }
  return rule.trail_count + 1;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i) {
  const std::ptrdiff_t len = scan_sequence(reinterpret_cast<const unsigned char*>(bytes.data()) + i, bytes.size() - i);
  return len > 0 ? static_cast<std::size_t>(len) : 0;
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      i += ascii_prefix_length(p + i, n - i);
      continue;
    }
    const std::ptrdiff_t len = scan_sequence(p + i, n - i);
    if (len < 0) return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

char32_t next_code_point_slow(std::string_view bytes, std::size_t& i) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + i;
  const std::ptrdiff_t len = scan_sequence(p, bytes.size() - i);
  if (len < 0) {
    i += static_cast<std::size_t>(-len);
    return kReplacementCharacter;
  }
  i += static_cast<std::size_t>(len);
  switch (len) {
    case 1:
      return p[0];
    case 2:
      return (char32_t{p[0]} & 0x1F) << 6 | (p[1] & 0x3F);
    case 3:
      return (char32_t{p[0]} & 0x0F) << 12 | (char32_t{p[1]} & 0x3F) << 6 | (p[2] & 0x3F);
    default:
      return (char32_t{p[0]} & 0x07) << 18 | (char32_t{p[1]} & 0x3F) << 12 | (char32_t{p[2]} & 0x3F) << 6 |
             (p[3] & 0x3F);
  }
}

std::string to_valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size();) append_utf8(out, next_code_point(bytes, i));
  return out;
}

}  // namespace tw::text
