/*
 * Checks how UTF-8 text becomes the bytes of a saved file, through its line ending, its encoding
 * and any byte order mark. The first test compares complete outputs of encode_document_text, the
 * second looks at apply_line_ending alone, and the last makes sure that one character the encoding
 * cannot hold fails the whole conversion instead of being replaced.
 */
#include "files/encode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/bytes.h"

namespace tw::files {
namespace {

using test::bytes;

TEST(EncodeDocumentText, WritesTheBytesOfEachFormat) {
  struct Case {
    const char* name;
    std::string text;
    LineEnding line_ending;
    TextEncoding encoding;
    std::string expected;
  };
  // CRLF mode puts a CR before each LF without looking at what precedes it, so text that already
  // has CR LF gains a second CR; LF mode changes nothing. The surrogate pair for U+1F600 comes
  // from 0x1F600 - 0x10000 = 0xF600: its upper bits 0x3D give D83D and its lower ten bits 0x200
  // give DE00.
  const std::vector<Case> cases = {
      {"crlf utf-8", "a\nb", LineEnding::kCrlf, TextEncoding::kUtf8, bytes({0x61, 0x0D, 0x0A, 0x62})},
      {"lf utf-16le", "a\nb", LineEnding::kLf, TextEncoding::kUtf16Le, bytes({0xFF, 0xFE, 0x61, 0, 0x0A, 0, 0x62, 0})},
      {"crlf utf-16be", "a\n", LineEnding::kCrlf, TextEncoding::kUtf16Be, bytes({0xFE, 0xFF, 0, 0x61, 0, 0x0D, 0, 0x0A})},
      {"utf-8-bom", "a", LineEnding::kLf, TextEncoding::kUtf8Bom, bytes({0xEF, 0xBB, 0xBF, 0x61})},
      {"crlf utf-8-bom", "\n", LineEnding::kCrlf, TextEncoding::kUtf8Bom, bytes({0xEF, 0xBB, 0xBF, 0x0D, 0x0A})},
      {"existing CR LF becomes CR CR LF", "a\r\nb", LineEnding::kCrlf, TextEncoding::kUtf8, "a\r\r\nb"},
      {"lone CR stays", "a\rb", LineEnding::kCrlf, TextEncoding::kUtf8, "a\rb"},
      {"lf leaves CR LF alone", "a\r\nb", LineEnding::kLf, TextEncoding::kUtf8, "a\r\nb"},
      {"U+1F600 in utf-16be", "\xF0\x9F\x98\x80", LineEnding::kLf, TextEncoding::kUtf16Be, bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00})},
      {"euro in windows-1252", "\xE2\x82\xAC", LineEnding::kLf, TextEncoding::kWindows1252, bytes({0x80})},
      {"crlf windows-1252", "\xC3\xA9\n", LineEnding::kCrlf, TextEncoding::kWindows1252, bytes({0xE9, 0x0D, 0x0A})},
      {"empty utf-16le is the BOM", "", LineEnding::kCrlf, TextEncoding::kUtf16Le, bytes({0xFF, 0xFE})},
  };
  for (const Case& c : cases) {
    Result<std::string> encoded = encode_document_text(c.text, c.line_ending, c.encoding);
    ASSERT_TRUE(encoded.ok()) << c.name << ": " << encoded.error().message;
    EXPECT_EQ(*encoded, c.expected) << c.name;
  }
}

TEST(EncodeDocumentText, CrlfTurnsEveryLfIntoCrLf) {
  // Lines of every length around the word size, the last one without a break.
  std::string text;
  std::string expected;
  // The line of length n breaks at offset n(n+3)/2, so the breaks fall at 0, 2, 5, 9, 14 and so
  // on. By n = 14, offset 119, they have hit every position within an eight-byte word.
  for (int length = 0; length < 40; ++length) {
    std::string line(static_cast<std::size_t>(length), 'x');
    text += line + "\n";
    expected += line + "\r\n";
  }
  text += "tail";
  expected += "tail";
  EXPECT_EQ(apply_line_ending(text, LineEnding::kCrlf), expected);
  EXPECT_EQ(apply_line_ending(text, LineEnding::kLf), text);
  // Adjacent breaks must each get their own CR.
  EXPECT_EQ(apply_line_ending("\n\n", LineEnding::kCrlf), "\r\n\r\n");
}

TEST(EncodeDocumentText, Windows1252RefusesWhatItCannotReadBack) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xC4\x81", "'\xC4\x81'"},               // ā
      {"\xC2\x80", "'\\u{80}'"},                // C1 control
      {"\xC2\x81", "'\\u{81}'"},                // undefined in the code page: refused so the file reads back
      {"\xC2\x9D", "'\\u{9d}'"},
      {"\xCC\x81", "'\\u{301}'"},               // combining mark
      {"\xE2\x80\x8B", "'\\u{200b}'"},          // zero-width space (format character)
      {"\xE3\x80\x80", "'\\u{3000}'"},          // ideographic space
      {"\xF0\x9F\x98\x80", "'\xF0\x9F\x98\x80'"},  // emoji, printable
  };
  for (const auto& [character, literal] : cases) {
    // Encodable text on both sides shows that a single bad character in the middle is enough to
    // refuse everything.
    Result<std::string> encoded = encode_document_text("ok " + character + " and more", LineEnding::kCrlf, TextEncoding::kWindows1252);
    ASSERT_FALSE(encoded.ok()) << literal;
    EXPECT_EQ(encoded.error().message, "Character " + literal + " cannot be represented in Windows-1252. Nothing was saved.");
  }
}

}  // namespace
}  // namespace tw::files
