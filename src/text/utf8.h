// UTF-8 for the whole program: strict validation (the well-formed sequences of the Unicode standard
// only: no overlong forms, no encoded surrogates, nothing above U+10FFFF) and one lenient decoder.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tw::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

bool is_valid_utf8(std::string_view bytes);

// Validation of bytes that arrive in pieces (a file read chunk by chunk), each checked while it is
// still in cache. The result is that of is_valid_utf8 on all the bytes.
class Utf8Validator {
 public:
  // `bytes` is everything arrived so far; a sequence its end may cut is left for the next call.
  void add(std::string_view bytes);
  // Once every byte has arrived.
  bool finish(std::string_view bytes);

 private:
  std::size_t checked_ = 0;
  bool valid_ = true;
};

class Utf8PartValidator;

// The verdict of is_valid_utf8 on `bytes` from the validators of its parts, which begin at
// `part_starts` (ascending, the first at 0): the sequences that the ends of parts cut are checked
// here. REQUIRES: every part but the last at least four bytes long, each validator given all of its part.
bool join_utf8_parts(std::string_view bytes, std::span<const std::size_t> part_starts,
                     std::span<const Utf8PartValidator> parts);

// Validation of one buffer cut into parts that arrive side by side (a file read on several threads),
// each part checked by a validator of its own while its bytes are still in cache.
class Utf8PartValidator {
 public:
  // `part` is the part's bytes arrived so far: its own only, the next part's may still be arriving.
  void add(std::string_view part);

 private:
  friend bool join_utf8_parts(std::string_view, std::span<const std::size_t>, std::span<const Utf8PartValidator>);
  bool started_ = false;
  std::size_t start_ = 0;  // the part's first byte that is not a continuation byte (or its fourth)
  std::size_t checked_ = 0;
  bool valid_ = true;
};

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

inline void append_utf8(std::string& out, char32_t code_point) {
  char buffer[4];
  out.append(buffer, put_utf8(buffer, code_point));
}

inline std::size_t utf8_length(char32_t code_point) {
  return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

// Length of the well-formed sequence starting at bytes[i], or 0 when it is malformed.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i);

char32_t next_code_point_slow(std::string_view bytes, std::size_t& i);

// Decodes the sequence at bytes[i] and advances i past it. A malformed sequence gives one U+FFFD for
// each maximal subpart (the longest prefix of a well-formed sequence, or else one byte), as the
// Unicode standard recommends and as the page's TextDecoder does: "\xE2\x82A" is U+FFFD then "A".
inline char32_t next_code_point(std::string_view bytes, std::size_t& i) {
  const auto c = static_cast<unsigned char>(bytes[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  return next_code_point_slow(bytes, i);
}

// The bytes with every maximal subpart of a malformed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace tw::text
