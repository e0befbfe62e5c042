// The encodings and line endings a document can be read and written in, and their text names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/result.h"

namespace tw::files {

// Bound on a file's size, on the bytes read and on the decoded UTF-8 text (200 x 1,048,576).
inline constexpr std::size_t kMaxTextBytes = 209'715'200;

enum class TextEncoding : std::uint8_t {
  kUtf8 = 0,
  kUtf8Bom = 1,
  kUtf16Le = 2,
  kUtf16Be = 3,
  kWindows1252 = 4,
};

enum class LineEnding : std::uint8_t {
  kLf = 0,
  kCrlf = 1,
};

// Why detection hands the encoding back to the user instead of decoding.
enum class EncodingChoiceReason : std::uint8_t {
  kLegacySingleByte = 0,
  kBomlessUtf16 = 1,
};

// "utf-8", "utf-8-bom", "utf-16le", "utf-16be", "windows-1252".
std::string_view encoding_name(TextEncoding encoding);
// "lf" or "crlf".
std::string_view line_ending_name(LineEnding line_ending);
// "legacySingleByte" or "bomlessUtf16".
std::string_view encoding_choice_reason_name(EncodingChoiceReason reason);

// Exact match only: letter case counts, nothing is trimmed, there is no "auto".
Result<TextEncoding> parse_encoding_name(std::string_view text);
Result<LineEnding> parse_line_ending(std::string_view text);

// The style of the first 1,000 line breaks of `text` (a lone CR counts as LF; a tie goes to the
// style seen first); `fallback` when the text has no line break at all.
LineEnding detect_line_ending(std::string_view text, LineEnding fallback);

}  // namespace tw::files
