// Detection reads text by the program's shared Unicode rules.
#pragma once

#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::langdetect {

using text::has_non_ascii_word_char;
using text::is_white_space;
using text::is_word_char;
using text::next_code_point;
using text::split_lines;
using text::to_lower;
using text::trim;
using text::trim_start;

}  // namespace tw::langdetect
