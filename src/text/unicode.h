// Unicode text rules shared by detection, file naming and search: White_Space, trimming, lines,
// word characters and full lower-casing. Malformed UTF-8 reads as the decoder of text/utf8.h reads it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace tw::text {

// The Unicode White_Space property (U+FEFF is not white space).
bool is_white_space(char32_t c);

// Unicode word character: Alphabetic, Mark, Decimal_Number, Connector_Punctuation, Join_Control.
bool is_word_char(char32_t c);

// Removes White_Space from both ends.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
// Drops whole blank lines (only White_Space) at both ends; white space inside the first and last
// non-blank lines stays, since in a table it belongs to their cells.
std::string_view trim_blank_lines(std::string_view text);
// The text up to its first White_Space, leading White_Space skipped.
std::string_view first_word(std::string_view text);

// Splits at each "\n", dropping it and one "\r" before it; no empty line after a final "\n".
std::vector<std::string_view> split_lines(std::string_view text);

// Full Unicode lower-case mapping (context-sensitive: a final capital sigma becomes a final sigma).
std::string to_lower(std::string_view text);

// True when the text holds a word character outside ASCII: the only texts on which ASCII and Unicode
// readings of \w and \b disagree.
bool has_non_ascii_word_char(std::string_view text);

}  // namespace tw::text
