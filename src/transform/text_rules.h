// Line, white-space and case rules shared by the plain-text transformations and the JSON key rewriting.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::transform {

// One piece of a text cut after every LF: the content and its own terminator ("\r\n", "\n" or empty).
struct TerminatedLine {
  std::string_view content;
  std::string_view terminator;
};

// Walks a text's terminated lines: an empty text has none, a final LF opens no empty line after it,
// and a CR not directly before the LF stays in the content.
class TerminatedLines {
 public:
  explicit TerminatedLines(std::string_view text) : text_(text) {}
  bool next(TerminatedLine& line);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Empty, or Unicode White_Space only.
bool is_blank(std::string_view text);

// Full Unicode case mappings of one character, taken without context or locale: a capital sigma
// always becomes the medial small sigma here.
void append_upper(std::string& out, char32_t c);
void append_lower(std::string& out, char32_t c);

// What alternates in sponge case: an ASCII letter or any other Alphabetic character.
bool is_sponge_letter(char32_t c);

// Letters alternate between upper and lower case, starting with upper; other characters neither
// change nor switch. With a flag, it is read before each character at a byte offset that is a multiple
// of 4096, and a set flag stops the walk (false).
bool append_sponge_case(std::string& out, std::string_view text, const std::atomic<bool>* cancelled = nullptr);

// Sorts by bytes (code point order for UTF-8), stably. `stop` is asked every few thousand steps, so
// that a cancel answers quickly on millions of lines; a true answer leaves the lines in some order,
// none lost, and gives false.
bool sort_lines_unless(std::vector<std::string_view>& lines, const std::function<bool()>& stop);

enum class IdentifierCase { Camel, Snake, Kebab, Title };

// The text as one identifier: cut into words at characters that are neither Alphabetic nor Numeric and
// at case changes (fooBar, XMLParser), then joined in the style. Without alphanumerics: empty.
std::string convert_identifier_case(std::string_view text, IdentifierCase style);

}  // namespace tw::transform
