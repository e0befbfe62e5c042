// Word boundaries and case-folded copies of text for the search's literal matching.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::search {

// Unicode alphabetic or numeric, or "_".
bool is_word_char(char32_t c);

// Unicode \b: a word character on exactly one side of byte `pos` (a text edge is not one).
bool word_boundary_at(std::string_view text, std::size_t pos);

// The editor's whole-word test at one end of a match: not a word character on both sides of byte
// `pos`. Each side is a whole character with its combining marks, a word character when any of its
// code points is one.
bool editor_word_edge(std::string_view text, std::size_t pos);

// Byte position of the first occurrence of `term` in `text` whose neighbours (where the text has
// them) are not word characters. Nothing for an empty term or text.
std::optional<std::size_t> find_whole_word(std::string_view text, std::string_view term);

// A text lower-cased by the full Unicode mapping, with the way back to the input's bytes: lower-casing
// can change a character's length, so positions in the copy are not positions in the input.
class LoweredText {
 public:
  explicit LoweredText(std::string_view input);
  const std::string& text() const { return text_; }
  // Start of the input character that the copy's byte `pos` belongs to.
  std::size_t input_start(std::size_t pos) const;
  // Input position for an occurrence ending at the copy's byte `pos`: the end of the input character
  // when `pos` falls inside that character's lower-case form.
  std::size_t input_end(std::size_t pos) const;

 private:
  std::string text_;
  std::size_t input_size_;
  // Per byte of the copy: the span of the input character it came from.
  std::vector<std::size_t> char_start_;
  std::vector<std::size_t> char_end_;
  std::vector<bool> first_byte_;
};

// Largest character start at or before `pos` (valid UTF-8 assumed; stray continuation bytes pass).
std::size_t char_start_at_or_before(std::string_view text, std::size_t pos);
// Smallest character start at or after `pos`.
std::size_t char_start_at_or_after(std::string_view text, std::size_t pos);

}  // namespace tw::search
