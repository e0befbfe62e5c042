#include "text/utf8.h"

#include <algorithm>
#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

namespace {

constexpr std::size_t kInvalid = static_cast<std::size_t>(-1);

// Checks the sequences of p[0, n) that start in [i, stop) (they may reach past stop); answers where
// checking ended (at or a little past stop), or kInvalid at the first malformed sequence.
std::size_t check_sequences(const unsigned char* p, std::size_t n, std::size_t i, std::size_t stop) {
  while (i < stop) {
#ifdef __SSE2__
    if (i + 16 <= n) {
      const auto high = static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
      if (high == 0) {
        i += 16;
        continue;
      }
      i += static_cast<std::size_t>(std::countr_zero(high));
      if (i >= stop) break;
    }
#endif
    if (p[i] < 0x80) {
      i += ascii_prefix_length(p + i, stop - i);
      continue;
    }
    // The common two- and three-byte forms inline; the rest, and every fault, through the full rules.
    const unsigned char c = p[i];
    if (c >= 0xC2 && c < 0xE0 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
      i += 2;
      continue;
    }
    if (c > 0xE0 && c < 0xF0 && c != 0xED && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
      i += 3;
      continue;
    }
    const std::ptrdiff_t len = scan_sequence(p + i, n - i);
    if (len < 0) return kInvalid;
    i += static_cast<std::size_t>(len);
  }
  return i;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return check_sequences(p, bytes.size(), 0, bytes.size()) != kInvalid;
}

void Utf8Validator::add(std::string_view bytes) {
  // A sequence is at most four bytes: one that starts before the last three is whole.
  if (!valid_ || bytes.size() < 3 || bytes.size() - 3 <= checked_) return;
  checked_ = check_sequences(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), checked_,
                             bytes.size() - 3);
  valid_ = checked_ != kInvalid;
}

bool Utf8Validator::finish(std::string_view bytes) {
  if (!valid_) return false;
  if (checked_ >= bytes.size()) return true;
  valid_ = check_sequences(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), checked_,
                           bytes.size()) != kInvalid;
  return valid_;
}

void Utf8PartValidator::add(std::string_view part) {
  const auto* p = reinterpret_cast<const unsigned char*>(part.data());
  if (!started_) {
    if (part.size() < 4) return;
    // A continuation byte cannot begin a sequence. Three of them at most continue one begun before the
    // part (in the first part, none: the join's check from the start finds them); a fourth is malformed
    // wherever the sequence began, and checking from it says so.
    while (start_ < 3 && (p[start_] & 0xC0) == 0x80) ++start_;
    checked_ = start_;
    started_ = true;
  }
  // Like Utf8Validator::add, on the part's own bytes: the last three may begin a sequence that the
  // part's end cuts.
  if (!valid_ || part.size() - 3 <= checked_) return;
  checked_ = check_sequences(p, part.size(), checked_, part.size() - 3);
  valid_ = checked_ != kInvalid;
}

// A part's own check began at its first byte that is not a continuation byte (or its fourth). Once the
// check from the buffer's start has reached or passed that byte, the byte begins a sequence of the
// whole buffer: a continuation byte can neither begin one nor, behind three more, end one. So from
// there the part's check is the whole buffer's, and the two agree on every sequence both saw.
bool join_utf8_parts(std::string_view bytes, std::span<const std::size_t> part_starts,
                     std::span<const Utf8PartValidator> parts) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t checked = 0;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const Utf8PartValidator& part = parts[k];
    // A last part shorter than four bytes was never checked: the final check covers it.
    if (!part.started_) continue;
    const std::size_t start = part_starts[k] + part.start_;
    if (checked < start) {
      checked = check_sequences(p, bytes.size(), checked, start);
      if (checked == kInvalid) return false;
    }
    if (!part.valid_) return false;
    checked = std::max(checked, part_starts[k] + part.checked_);
  }
  return checked >= bytes.size() || check_sequences(p, bytes.size(), checked, bytes.size()) != kInvalid;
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
