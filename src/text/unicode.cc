/*
 * Classifies code points and cuts UTF-8 text into trimmed parts, lines and words. The cutting
 * functions return views into the caller's text, so that text must outlive them. Those that decode
 * characters move a position forward through next_code_point and keep the old position until the
 * character is accepted. Lower-casing builds a new string, going through UTF-16 for ICU when the
 * text is not plain ASCII.
 */
#include "text/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace tw::text {

// Zero-width characters such as U+200B and U+FEFF are not in the set, so trimming leaves them in
// place.
bool is_white_space(char32_t c) {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Beyond alphabetic characters this accepts the two zero-width joiners, combining marks, decimal
// digits and connector punctuation. A letter followed by a separate accent such as U+0301 thus
// stays one word.
bool is_word_char(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  if (c == 0x200C || c == 0x200D) return true;
  const auto ch = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(ch, UCHAR_ALPHABETIC)) return true;
  const auto mask = U_GET_GC_MASK(ch);
  return (mask & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!is_white_space(next_code_point(text, next))) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim(std::string_view text) {
  text = trim_start(text);
  std::size_t end = text.size();
  while (end > 0) {
    // Steps back over continuation bytes to find where the last character starts. For "a" plus
    // U+00A0 (C2 A0), end is 3 and start becomes 1; decoding ends at 3 again, so both bytes are
    // dropped together.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    const char32_t c = next_code_point(text, pos);
    // A stray continuation byte decodes on its own; only a full character ending at `end` counts.
    if (pos != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(0, end);
}

// Drops blank lines at both ends but keeps the indentation and trailing spaces of the lines that
// remain: "\n  a \n\n" gives "  a ".
std::string_view trim_blank_lines(std::string_view text) {
  std::string_view rest = trim(text);
  if (rest.empty()) return {};
  // The subtraction is valid because trim returns a view into the same buffer.
  std::size_t first = static_cast<std::size_t>(rest.data() - text.data());
  std::size_t last = first + rest.size();  // one past the last non-blank character
  std::size_t begin = text.find_last_of("\r\n", first);
  begin = begin == std::string_view::npos ? 0 : begin + 1;
  std::size_t end = text.find_first_of("\r\n", last);
  if (end == std::string_view::npos) end = text.size();
  return text.substr(begin, end - begin);
}

// A newline ends a line rather than separating two, so "a\n" is one line and empty text has none.
// CR is removed only directly before LF; a lone CR, or one ending an unterminated last line, is
// kept.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t newline = text.find('\n', start);
    if (newline == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, newline - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = newline + 1;
  }
  return lines;
}

std::string to_lower(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string out(text);
  if (ascii) {
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  // Malformed bytes become U+FFFD, which has no lower-case form.
  std::u16string wide;
  wide.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = static_cast<UChar32>(next_code_point(text, pos));
    if (U_IS_BMP(c)) {
      wide.push_back(static_cast<char16_t>(c));
    } else {
      // Code points above U+FFFF need two units: U+1F600 becomes D83D DE00.
      wide.push_back(U16_LEAD(c));
      wide.push_back(U16_TRAIL(c));
    }
  }
  const auto wide_length = static_cast<std::int32_t>(wide.size());
  UErrorCode status = U_ZERO_ERROR;
  // Lower-casing can lengthen text, so some slack is given to avoid a second call in the usual
  // case.
  std::u16string lowered(wide.size() + 16, u'\0');
  auto n = u_strToLower(lowered.data(), static_cast<std::int32_t>(lowered.size()), wide.data(), wide_length, "",
                        &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // On overflow ICU reports the full length needed. The status must be reset, as ICU calls do
    // nothing when handed a failure code.
    lowered.assign(static_cast<std::size_t>(n), u'\0');
    status = U_ZERO_ERROR;
    n = u_strToLower(lowered.data(), n, wide.data(), wide_length, "", &status);
  }
  // Here out still holds the original text, so failed lower-casing returns it unchanged.
  if (U_FAILURE(status)) return out;
  std::int32_t utf8_length = 0;
  // Three bytes per UTF-16 unit is the upper bound: a single unit takes at most three, a surrogate
  // pair four for its two.
  out.assign(static_cast<std::size_t>(n) * 3, '\0');
  u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &utf8_length, lowered.data(), n, &status);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(utf8_length) : 0);
  return out;
}

// ASCII bytes are skipped without decoding, so "abc" gives false and "é" true.
bool has_non_ascii_word_char(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    if (is_word_char(next_code_point(text, pos))) return true;
  }
  return false;
}

// Leading white space is skipped first; blank text gives an empty view.
std::string_view first_word(std::string_view text) {
  text = trim_start(text);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    if (is_white_space(next_code_point(text, next))) break;
    i = next;
  }
  return text.substr(0, i);
}

}  // namespace tw::text
