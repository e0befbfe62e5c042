/*
 * Maps encodings and line endings to their text names and back, and judges a text's line-ending
 * style by counting its breaks. One table serves encoding names in both directions, while parsing
 * an unknown name fails with a message that repeats it.
 */
#include "files/text_format.h"

#include <array>
#include <string>

#include "text/byte_scan.h"

namespace tw::files {

namespace {

// An entry's position is its TextEncoding value: encoding_name indexes with it and
// parse_encoding_name casts the index back, so both orders must stay equal.
constexpr std::array<std::string_view, 5> kEncodingNames = {"utf-8", "utf-8-bom", "utf-16le", "utf-16be",
                                                            "windows-1252"};

constexpr std::size_t kMaxCountedBreaks = 1000;

}  // namespace

std::string_view encoding_name(TextEncoding encoding) { return kEncodingNames[static_cast<std::size_t>(encoding)]; }

std::string_view line_ending_name(LineEnding line_ending) { return line_ending == LineEnding::kCrlf ? "crlf" : "lf"; }

std::string_view encoding_choice_reason_name(EncodingChoiceReason reason) {
  return reason == EncodingChoiceReason::kBomlessUtf16 ? "bomlessUtf16" : "legacySingleByte";
}

Result<TextEncoding> parse_encoding_name(std::string_view text) {
  for (std::size_t i = 0; i < kEncodingNames.size(); ++i) {
    if (kEncodingNames[i] == text) return static_cast<TextEncoding>(i);
  }
  return fail("Unsupported character encoding: " + std::string(text));
}

Result<LineEnding> parse_line_ending(std::string_view text) {
  if (text == "lf") return LineEnding::kLf;
  if (text == "crlf") return LineEnding::kCrlf;
  return fail("Unsupported line ending: " + std::string(text));
}

LineEnding detect_line_ending(std::string_view text, LineEnding fallback) {
  std::size_t lf = 0;
  std::size_t crlf = 0;
  bool first_is_crlf = false;
  std::size_t pos = 0;
  while (lf + crlf < kMaxCountedBreaks) {
    pos = text::find_line_break(text, pos);
    if (pos == text.size()) break;
    // A CR that ends the text or precedes anything but LF is no pair and falls to the LF count.
    bool pair = text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n';
    if (lf + crlf == 0) first_is_crlf = pair;
    if (pair) {
      ++crlf;
      pos += 2;
    } else {
      ++lf;
      pos += 1;
    }
  }
  if (lf + crlf == 0) return fallback;
  std::size_t first_count = first_is_crlf ? crlf : lf;
  // For CRLF, LF the counts are 1 and 1, so the first style wins; for LF, CRLF, CRLF, 1 is below 2
  // and the majority decides.
  if (first_count >= (lf > crlf ? lf : crlf)) return first_is_crlf ? LineEnding::kCrlf : LineEnding::kLf;
  return crlf > lf ? LineEnding::kCrlf : LineEnding::kLf;
}

}  // namespace tw::files
