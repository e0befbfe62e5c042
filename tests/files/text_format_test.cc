/*
 * Checks the text format helpers: names of encodings and line endings are parsed by exact match,
 * and the line ending of a text is found by counting its breaks. Parsed names and refusals are
 * compared with their full result or message, since the refused text is echoed back.
 */
#include "files/text_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/bytes.h"

namespace tw::files {
namespace {

using test::repeat;

TEST(EncodingNames, ParseOnlyTheFiveExactNames) {
  const std::vector<std::pair<std::string, TextEncoding>> names = {
      {"utf-8", TextEncoding::kUtf8},         {"utf-8-bom", TextEncoding::kUtf8Bom},
      {"utf-16le", TextEncoding::kUtf16Le},   {"utf-16be", TextEncoding::kUtf16Be},
      {"windows-1252", TextEncoding::kWindows1252},
  };
  for (const auto& [name, encoding] : names) {
    Result<TextEncoding> parsed = parse_encoding_name(name);
    ASSERT_TRUE(parsed.ok()) << name;
    EXPECT_EQ(*parsed, encoding);
    // The way back must give the same name, so the parser and the name table cannot drift apart.
    EXPECT_EQ(encoding_name(encoding), name);
  }
  for (std::string refused : {"auto", "UTF-8", " utf-8", "utf-8 ", "utf8", ""}) {
    Result<TextEncoding> parsed = parse_encoding_name(refused);
    ASSERT_FALSE(parsed.ok()) << refused;
    EXPECT_EQ(parsed.error().message, "Unsupported character encoding: " + refused);
  }
}

TEST(LineEndingNames, ParseOnlyLfAndCrlf) {
  EXPECT_EQ(*parse_line_ending("lf"), LineEnding::kLf);
  EXPECT_EQ(*parse_line_ending("crlf"), LineEnding::kCrlf);
  for (std::string refused : {"LF", "cr", "crlf ", ""}) {
    Result<LineEnding> parsed = parse_line_ending(refused);
    ASSERT_FALSE(parsed.ok()) << refused;
    EXPECT_EQ(parsed.error().message, "Unsupported line ending: " + refused);
  }
}

// The more frequent style wins, a tie goes to the style seen first, and the fallback matters only
// when there is no break.
TEST(DetectLineEnding, FollowsTheCountingRules) {
  struct Case {
    const char* name;
    std::string text;
    LineEnding fallback;
    LineEnding expected;
  };
  const LineEnding lf = LineEnding::kLf;
  const LineEnding crlf = LineEnding::kCrlf;
  // Rows such as the lone CR use the opposite fallback, so returning the fallback would fail. With
  // 1,000 CRLF before 5,000 LF, counting everything would give LF. With 500 of each, the first
  // style, CRLF, wins the tie; counting the final "z\n" would make LF win 501 to 500.
  const std::vector<Case> cases = {
      {"no break gives the default lf", "one line", lf, lf},
      {"no break gives the default crlf", "", crlf, crlf},
      {"lone CR counts as LF", "a\rb", crlf, lf},
      {"CR as the last byte counts as LF", "a\r", crlf, lf},
      {"tie, LF first", "a\nb\r\nc\nd\r\ne\nf\r\n", crlf, lf},
      {"tie, CRLF first", "a\r\nb\nc\r\nd\ne\r\nf\n", lf, crlf},
      {"majority beats the first style", "a\r\nb\nc\n", crlf, lf},
      {"CR CR LF is one LF then one CRLF", "a\r\r\n", lf, lf},
      {"breaks past the first word of the text", repeat("0123456789abcdef", 5) + "\r\nx\r\n", lf, crlf},
      {"only the first 1,000 breaks count", repeat("x\r\n", 1000) + repeat("y\n", 5000), lf, crlf},
      {"the 1,001st break is not counted", repeat("x\r\n", 500) + repeat("y\n", 500) + "z\n", crlf, crlf},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detect_line_ending(c.text, c.fallback), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tw::files
