/*
 * Decides where words begin and end in UTF-8 text and maps positions in a lower-cased copy back to
 * the original. There are two notions of a boundary: one looks at the single code points beside a
 * position, the other at whole characters with their marks and joined parts. Both rest on the same
 * word-character test and on helpers that step to a character start without leaving the text.
 * Positions are byte offsets throughout.
 */
#include "search/words.h"

#include <unicode/uchar.h>

#include "text/unicode.h"

namespace tw::search {

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Needs pos > 0, or the subtraction wraps round. It steps back over continuation bytes to the lead
// byte and decodes from there.
char32_t code_point_before(std::string_view text, std::size_t pos) {
  std::size_t start = pos - 1;
  while (start > 0 && pos - start < 4 && is_continuation(text[start])) --start;
  return text::next_code_point(text, start);
}

// A code point that belongs to the character before it: a combining mark, a variation selector, a
// skin tone, or what follows a zero-width joiner.
bool extends_character(char32_t c) {
  return c == U'\u200D' || (c >= U'\U0001F3FB' && c <= U'\U0001F3FF') ||
         u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND);
}

// Reads one whole character forward. After a zero-width joiner the next code point is taken
// whatever it is; otherwise only extending ones are.
bool word_character_after(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return false;
  char32_t c = tw::text::next_code_point(text, pos);
  bool word = is_word_char(c);
  bool joined = false;
  while (pos < text.size()) {
    // Decoding advances its position argument, so a copy is used and pos moves only once the code
    // point is accepted.
    std::size_t at = pos;
    char32_t next = tw::text::next_code_point(text, at);
    if (!joined && !extends_character(next)) break;
    joined = next == U'\u200D';
    word = word || is_word_char(next);
    pos = at;
  }
  return word;
}

// Walks back until a code point neither extends its predecessor nor follows a joiner. For "e" plus
// U+0301 the mark alone is not a word character, but the walk goes on to the "e" and the answer is
// true.
bool word_character_before(std::string_view text, std::size_t pos) {
  bool word = false;
  while (pos > 0) {
    std::size_t start = char_start_at_or_before(text, pos - 1);
    std::size_t at = start;
    char32_t c = tw::text::next_code_point(text, at);
    word = word || is_word_char(c);
    pos = start;
    bool after_joiner = false;
    if (pos > 0) {
      std::size_t before = char_start_at_or_before(text, pos - 1);
      std::size_t b = before;
      after_joiner = tw::text::next_code_point(text, b) == U'\u200D';
    }
    if (!extends_character(c) && !after_joiner) break;
  }
  return word;
}

}  // namespace

// At either end of the text one side has no character, so the result is true. The fast path also
// checks one byte further out on each side, where a mark or joiner could start or end.
bool editor_word_edge(std::string_view text, std::size_t pos) {
  // ASCII on both sides with no joiner or combining mark in reach (those are never ASCII): the
  // characters are single bytes.
  auto ascii = [&](std::size_t i) { return i >= text.size() || static_cast<unsigned char>(text[i]) < 0x80; };
  if (pos > 0 && pos < text.size() && ascii(pos - 1) && ascii(pos) && ascii(pos + 1) && (pos < 2 || ascii(pos - 2))) {
    auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
    return !(word(text[pos - 1]) && word(text[pos]));
  }
  return !(word_character_before(text, pos) && word_character_after(text, pos));
}

bool is_word_char(char32_t c) {
  if (c == U'_') return true;
  auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  // Numbers that are not alphabetic count as well, including forms such as a superscript two.
  switch (u_charType(cp)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

// Each occurrence is tested on both sides until one passes. For "cat" in "concat cat" the match at
// 3 fails because "n" precedes it, and the one at 7 is returned.
std::optional<std::size_t> find_whole_word(std::string_view text, std::string_view term) {
  if (term.empty() || text.empty()) return std::nullopt;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t m = text.find(term, start);
    if (m == std::string_view::npos) return std::nullopt;
    std::size_t e = m + term.size();
    bool left_ok = m == 0 || !is_word_char(code_point_before(text, m));
    std::size_t after = e;
    bool right_ok = e == text.size() || !is_word_char(text::next_code_point(text, after));
    if (left_ok && right_ok) return m;
    // Resumes one character after the failed match, not after its end, so overlapping occurrences
    // are still tried.
    start = char_start_at_or_after(text, m + 1);
  }
  return std::nullopt;
}

bool word_boundary_at(std::string_view text, std::size_t pos) {
  bool before = false;
  if (pos > 0) {
    std::size_t start = char_start_at_or_before(text, pos - 1);
    before = is_word_char(text::next_code_point(text, start));
  }
  std::size_t at = pos;
  const bool after = pos < text.size() && is_word_char(text::next_code_point(text, at));
  return before != after;
}

// A position at or past the end gives the text's size. If three steps back still meet a
// continuation byte, pos itself is returned, so malformed text cannot cause a long scan.
std::size_t char_start_at_or_before(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  std::size_t p = pos;
  while (p > 0 && pos - p < 3 && is_continuation(text[p])) --p;
  return is_continuation(text[p]) ? pos : p;
}

std::size_t char_start_at_or_after(std::string_view text, std::size_t pos) {
  std::size_t p = pos;
  while (p < text.size() && p - pos < 3 && is_continuation(text[p])) ++p;
  return p;
}

// Lower-cases character by character to record which input span each output byte came from. U+0130
// takes two bytes and becomes "i" plus U+0307, three bytes, all mapped to the same two-byte span.
LoweredText::LoweredText(std::string_view input) : input_size_(input.size()) {
  std::string piecewise;
  std::size_t pos = 0;
  while (pos < input.size()) {
    std::size_t start = pos;
    text::next_code_point(input, pos);
    std::string lowered = text::to_lower(input.substr(start, pos - start));
    for (std::size_t i = 0; i < lowered.size(); ++i) {
      char_start_.push_back(start);
      char_end_.push_back(pos);
      first_byte_.push_back(i == 0);
    }
    piecewise += lowered;
  }
  // The whole-text mapping differs from the piecewise one only in context-dependent forms of the same
  // length (a final sigma), so its bytes line up with the piecewise spans.
  std::string whole = text::to_lower(input);
  // The spans are indexed by byte of the copy, so the whole-text form is used only when its length
  // agrees; otherwise the piecewise form keeps the indexes valid.
  text_ = whole.size() == piecewise.size() ? std::move(whole) : std::move(piecewise);
}

std::size_t LoweredText::input_start(std::size_t pos) const {
  return pos >= text_.size() ? input_size_ : char_start_[pos];
}

// A position on a character's first byte means the occurrence ended just before it, so that
// character's start is returned. With U+0130 at the front, end 0 maps to 0, while ends 1 and 2 map
// to 2.
std::size_t LoweredText::input_end(std::size_t pos) const {
  if (pos >= text_.size()) return input_size_;
  return first_byte_[pos] ? char_start_[pos] : char_end_[pos];
}

}  // namespace tw::search
