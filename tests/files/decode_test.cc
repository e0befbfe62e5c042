/*
 * Pins down how the bytes of a file become UTF-8 text: guessing the encoding, decoding in a chosen
 * one, and decoding the same input whole, as a stream of pieces or in separately measured parts.
 * Tables of named inputs run through shared checkers, expect_outcome for detection and
 * expect_result for decoding. decode_text_as is held to literal answers and also serves as the
 * reference for many of the parted cases. A parted decode has a fixed order: measure the parts,
 * lay out their measures, write each part into its place, then finish its writer. The size-limit
 * tests build inputs of a hundred megabytes and more.
 */
#include "files/decode.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "files/bytes.h"
#include "files/encode.h"
#include "files/read.h"

namespace tw::files {
namespace {

using test::bytes;
using test::repeat;

// What detection should answer: a text in an encoding, a message, or an encoding choice.
struct Decoded {
  // UTF-8 whatever the input was, with a leading mark taken off; for UTF-8 input the encoding then
  // records whether there was one.
  std::string text;
  TextEncoding encoding;
};
using Outcome = std::variant<Decoded, std::string, EncodingChoice>;

std::string describe(const Result<DecodedText, ReadFileError>& r) {
  if (r.ok()) return "text in " + std::string(encoding_name(r->encoding)) + ": " + r->text;
  // A choice travels inside an error, so it has to be looked for before falling back to the
  // message.
  if (r.error().choice) return "choice " + std::string(encoding_name(r.error().choice->suggested_encoding));
  return "message " + r.error().message;
}

// The alternative held by `expected` selects the check. A message is a final refusal, so such a
// row also demands that no choice is offered. A failed ASSERT returns from this function and not
// from the calling test, so the remaining rows still run.
void expect_outcome(const std::string& name, const std::string& input, const Outcome& expected) {
  Result<DecodedText, ReadFileError> r = detect_and_decode(input);
  if (const auto* d = std::get_if<Decoded>(&expected)) {
    ASSERT_TRUE(r.ok()) << name << ": " << describe(r);
    EXPECT_EQ(r->text, d->text) << name;
    EXPECT_EQ(r->encoding, d->encoding) << name;
  } else if (const auto* message = std::get_if<std::string>(&expected)) {
    ASSERT_FALSE(r.ok()) << name << ": " << describe(r);
    EXPECT_FALSE(r.error().choice) << name;
    EXPECT_EQ(r.error().message, *message) << name;
  } else {
    const auto& choice = std::get<EncodingChoice>(expected);
    ASSERT_FALSE(r.ok()) << name << ": " << describe(r);
    ASSERT_TRUE(r.error().choice) << name << ": " << describe(r);
    EXPECT_EQ(r.error().choice->suggested_encoding, choice.suggested_encoding) << name;
    EXPECT_EQ(r.error().choice->reason, choice.reason) << name;
  }
}

// `ascii` units "A\0" and `zeros` units with a zero text byte, filled to 100 units with CJK units
// whose bytes are both non-zero (UTF-16 LE).
std::string utf16le_sample(int ascii, int zeros) {
  // Counts are code units, so with 100 units each count is also a percentage. `ascii` and `zeros`
  // together must not pass 100, or the negative remainder would turn into a huge unsigned count.
  // In little-endian order {0, 0x4E} is U+4E00, whose zero lies where an ASCII letter would have
  // its text byte.
  return repeat(bytes({'A', 0}), ascii) + repeat(bytes({0, 0x4E}), zeros) + repeat(bytes({0x2D, 0x4E}), 100 - ascii - zeros);
}

TEST(DetectAndDecode, ThresholdsAndMessagesOfTheFixtureTable) {
  // The side of the zero byte gives the order away: second in each unit for little-endian, first
  // for big-endian.
  const std::string hello_le = bytes({'h', 0, 'e', 0, 'l', 0, 'l', 0, 'o', 0});
  const std::string hello_be = bytes({0, 'h', 0, 'e', 0, 'l', 0, 'l', 0, 'o'});
  const std::string binary = "This appears to be a binary file, not a text document.";
  // FF FE 00 00 is the UTF-32 LE mark, but also the UTF-16 LE mark followed by U+0000. What
  // follows decides: 41 00 00 00 is the code point U+0041, so the file is UTF-32. 68 00 69 00
  // would be 0x00690068, above the last code point 0x10FFFF, so it is UTF-16. A total of six bytes
  // does not divide into UTF-32 units either.
  const std::string utf32 = "UTF-32 files are not supported.";
  const EncodingChoice bomless_le{TextEncoding::kUtf16Le, EncodingChoiceReason::kBomlessUtf16};
  const EncodingChoice bomless_be{TextEncoding::kUtf16Be, EncodingChoiceReason::kBomlessUtf16};
  const EncodingChoice legacy{TextEncoding::kWindows1252, EncodingChoiceReason::kLegacySingleByte};
  // The two strings fix the sample at 65,536 bytes: a NUL at its last index makes the file binary,
  // while one index later it is kept as a character of the text.
  std::string nul_at_65535(70'000, 'a');
  nul_at_65535[65'535] = '\0';
  std::string nul_at_65536(70'000, 'a');
  nul_at_65536[65'536] = '\0';

  // Inputs holding NULs are built with bytes() or with an explicit length, because a std::string
  // made from a plain literal ends at the first NUL. Limits are tested from both sides, such as 50
  // control bytes in 1,000 against 51.
  const std::vector<std::pair<std::string, std::pair<std::string, Outcome>>> table = {
      {"empty", {"", Decoded{"", TextEncoding::kUtf8}}},
      {"plain UTF-8", {"h\xC3\xA9llo", Decoded{"h\xC3\xA9llo", TextEncoding::kUtf8}}},
      {"UTF-8 BOM alone", {bytes({0xEF, 0xBB, 0xBF}), Decoded{"", TextEncoding::kUtf8Bom}}},
      {"UTF-8 BOM and text", {"\xEF\xBB\xBFhi", Decoded{"hi", TextEncoding::kUtf8Bom}}},
      {"UTF-8 BOM decides over binary content", {"\xEF\xBB\xBF\x01\x02\x03\x04", Decoded{"\x01\x02\x03\x04", TextEncoding::kUtf8Bom}}},
      {"UTF-8 BOM with invalid UTF-8 is final", {bytes({0xEF, 0xBB, 0xBF, 0xFF}), std::string("The file is not valid UTF-8.")}},
      {"UTF-16 LE BOM alone", {bytes({0xFF, 0xFE}), Decoded{"", TextEncoding::kUtf16Le}}},
      {"UTF-16 LE BOM and text", {bytes({0xFF, 0xFE, 'h', 0, 0xE9, 0}), Decoded{"h\xC3\xA9", TextEncoding::kUtf16Le}}},
      {"UTF-16 BE BOM and text", {bytes({0xFE, 0xFF, 0, 'h', 0x4E, 0x2D}), Decoded{"h\xE4\xB8\xAD", TextEncoding::kUtf16Be}}},
      {"UTF-16 BOM with odd length is final", {bytes({0xFF, 0xFE, 'h'}), std::string("UTF-16 input has an incomplete trailing code unit.")}},
      {"UTF-32 LE BOM", {bytes({0xFF, 0xFE, 0, 0, 'A', 0, 0, 0}), utf32}},
      {"UTF-32 BE BOM", {bytes({0, 0, 0xFE, 0xFF}), utf32}},
      {"UTF-16 LE BOM and U+0000, not UTF-32 code points", {bytes({0xFF, 0xFE, 0, 0, 'h', 0, 'i', 0}), Decoded{std::string("\0hi", 3), TextEncoding::kUtf16Le}}},
      {"UTF-16 LE BOM and U+0000, odd units", {bytes({0xFF, 0xFE, 0, 0, 'h', 0}), Decoded{std::string("\0h", 2), TextEncoding::kUtf16Le}}},
      {"BOM-less UTF-16 LE", {hello_le, bomless_le}},
      {"BOM-less UTF-16 BE", {hello_be, bomless_be}},
      {"30% ASCII-like units", {utf16le_sample(30, 0), bomless_le}},
      {"29% ASCII-like units", {utf16le_sample(29, 0), binary}},
      {"5 zero text bytes in 100 units", {utf16le_sample(30, 5), bomless_le}},
      {"6 zero text bytes in 100 units", {utf16le_sample(30, 6), binary}},
      {"odd length past the sample is still UTF-16", {repeat(hello_le, 7'000) + "h", bomless_le}},
      {"NUL byte", {bytes({'a', 'b', 0, 'c', 'd'}), binary}},
      {"NUL at 65,535 is in the sample", {nul_at_65535, binary}},
      {"NUL at 65,536 is past the sample", {nul_at_65536, Decoded{nul_at_65536, TextEncoding::kUtf8}}},
      {"50 ESC in 1,000 bytes is text", {repeat("\x1B", 50) + std::string(950, 'a'), Decoded{repeat("\x1B", 50) + std::string(950, 'a'), TextEncoding::kUtf8}}},
      {"51 ESC in 1,000 bytes is binary", {repeat("\x1B", 51) + std::string(949, 'a'), binary}},
      {"TAB, LF, FF and CR are not control bytes", {repeat("\t\n\f\r", 100), Decoded{repeat("\t\n\f\r", 100), TextEncoding::kUtf8}}},
      {"cafe in Windows-1252", {bytes({'c', 'a', 'f', 0xE9}), legacy}},
      {"undefined Windows-1252 byte", {bytes({'c', 'a', 'f', 0xE9, 0x81}), std::string("The file's character encoding is unsupported or invalid.")}},
  };
  for (const auto& [name, row] : table) expect_outcome(name, row.first, row.second);
}

// Decoding `input` in `encoding` should give `expected`, text or message.
struct Case {
  const char* name;
  std::string input;
  TextEncoding encoding;
  Result<std::string> expected;
};

// The two ok() values are compared first because the branches read either both texts or both
// errors. `how` names the cut, the part size or the encoding, so a failure shows which run of a
// repeated case broke.
void expect_result(const Case& c, const Result<std::string>& r, const std::string& how = "") {
  ASSERT_EQ(r.ok(), c.expected.ok()) << c.name << how << (r.ok() ? "" : ": " + r.error().message);
  if (r.ok()) {
    EXPECT_EQ(*r, *c.expected) << c.name << how;
  } else {
    EXPECT_EQ(r.error().message, c.expected.error().message) << c.name << how;
  }
}

// A mark is dropped when it belongs to the chosen encoding: under plain kUtf8, EF BB BF stays in
// the text as U+FEFF. FF FE 00 00 is accepted as UTF-16 LE, being that encoding's mark and a
// U+0000, but refused as UTF-8. In Windows-1252 marks have no meaning, so 00 00 FE FF decodes to
// two NULs and two letters of two bytes each, six bytes in all.
TEST(DecodeTextAs, RefusesBytesThatContradictTheChoice) {
  // C0 80 is an overlong form of U+0000, which UTF-8 forbids. The pair D83D DE00 works out as
  // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8.
  const std::vector<Case> cases = {
      {"utf-8 asked, U+FEFF first", "\xEF\xBB\xBFhi", TextEncoding::kUtf8, std::string("\xEF\xBB\xBFhi")},
      {"utf-8 asked, invalid", bytes({'a', 0xC0, 0x80}), TextEncoding::kUtf8, fail("The file is not valid UTF-8.")},
      {"utf-8-bom asked, no BOM", "hi", TextEncoding::kUtf8Bom, std::string("hi")},
      {"utf-16le asked, mark and U+0000", bytes({0xFF, 0xFE, 0, 0}), TextEncoding::kUtf16Le, std::string("\0", 1)},
      {"windows-1252 asked, UTF-32 BOM", bytes({0, 0, 0xFE, 0xFF}), TextEncoding::kWindows1252, std::string("\0\0\xC3\xBE\xC3\xBF", 6)},
      {"utf-8 asked, UTF-32 BOM", bytes({0xFF, 0xFE, 0, 0}), TextEncoding::kUtf8, fail("UTF-32 files are not supported.")},
      {"utf-16be asked, UTF-32 BOM", bytes({0, 0, 0xFE, 0xFF}), TextEncoding::kUtf16Be, fail("UTF-32 files are not supported.")},
      {"utf-16le asked, BE BOM", bytes({0xFE, 0xFF, 0, 'a'}), TextEncoding::kUtf16Le, fail("The file has a UTF-16 BE BOM, not UTF-16 LE.")},
      {"utf-16be asked, LE BOM", bytes({0xFF, 0xFE, 'a', 0}), TextEncoding::kUtf16Be, fail("The file has a UTF-16 LE BOM, not UTF-16 BE.")},
      {"utf-16le asked, empty", "", TextEncoding::kUtf16Le, std::string()},
      {"utf-16be asked, empty", "", TextEncoding::kUtf16Be, std::string()},
      {"utf-16le asked, one byte", "A", TextEncoding::kUtf16Le, fail("UTF-16 input has an incomplete trailing code unit.")},
      {"utf-16le without BOM", bytes({'h', 0, 'i', 0}), TextEncoding::kUtf16Le, std::string("hi")},
      {"U+0000 is a character", bytes({0, 0, 'a', 0}), TextEncoding::kUtf16Le, std::string("\0a", 2)},
      {"surrogate pair", bytes({0x3D, 0xD8, 0x00, 0xDE}), TextEncoding::kUtf16Le, std::string("\xF0\x9F\x98\x80")},
      {"high surrogate at the end", bytes({'a', 0, 0x3D, 0xD8}), TextEncoding::kUtf16Le, fail("UTF-16 input contains an unpaired surrogate.")},
      {"high surrogate before a letter", bytes({0xD8, 0x3D, 0, 'a'}), TextEncoding::kUtf16Be, fail("UTF-16 input contains an unpaired surrogate.")},
      {"low surrogate alone", bytes({0x00, 0xDE}), TextEncoding::kUtf16Le, fail("UTF-16 input contains an unpaired surrogate.")},
      {"windows-1252 cafe", bytes({'c', 'a', 'f', 0xE9}), TextEncoding::kWindows1252, std::string("caf\xC3\xA9")},
      {"windows-1252 euro and quotes", bytes({0x80, 0x93, 0x94, 0x9F}), TextEncoding::kWindows1252, std::string("\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D\xC5\xB8")},
      {"windows-1252 undefined byte", bytes({'a', 0x9D}), TextEncoding::kWindows1252, fail("The file contains bytes that are undefined in Windows-1252.")},
  };
  for (const Case& c : cases) expect_result(c, decode_text_as(c.input, c.encoding));
}

TEST(DecodeTextAs, RoundTripsEveryEncodingThroughTheEncoder) {
  // ASCII runs of every length around the word size, between characters of 2, 3 and 4 bytes.
  std::string text;
  // Lengths 0 to 19 include the neighbours of 8 and 16, and run 0 sets the longer characters side
  // by side. The four-byte character takes a surrogate pair in UTF-16.
  for (int run = 0; run < 20; ++run) text += std::string(static_cast<std::size_t>(run), 'x') + "\xC3\xA9" + std::string(static_cast<std::size_t>(run), 'y') + "\xE4\xB8\xAD\xF0\x9F\x98\x80";
  // Windows-1252 is absent because it has no byte for the CJK character or the emoji; its own
  // round trip follows.
  for (TextEncoding encoding : {TextEncoding::kUtf8, TextEncoding::kUtf8Bom, TextEncoding::kUtf16Le, TextEncoding::kUtf16Be}) {
    Result<std::string> encoded = encode_text_as(text, encoding);
    ASSERT_TRUE(encoded.ok());
    Result<std::string> decoded = decode_text_as(*encoded, encoding);
    ASSERT_TRUE(decoded.ok()) << encoding_name(encoding) << ": " << decoded.error().message;
    EXPECT_EQ(*decoded, text) << encoding_name(encoding);
  }
  // Every character Windows-1252 holds, each behind a different ASCII run.
  std::string all_1252;
  for (int b = 1; b < 256; ++b) {
    // These five bytes are undefined in Windows-1252, and a single one would make the whole decode
    // fail.
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    // b % 11 gives runs of 0 to 10 letters, so the special bytes fall at changing offsets.
    all_1252 += std::string(static_cast<std::size_t>(b % 11), 'q') + static_cast<char>(b);
  }
  // This round trip starts from bytes rather than text, so a wrong mapping in one direction shows
  // as a changed byte.
  Result<std::string> decoded = decode_text_as(all_1252, TextEncoding::kWindows1252);
  ASSERT_TRUE(decoded.ok());
  Result<std::string> encoded = encode_text_as(*decoded, TextEncoding::kWindows1252);
  ASSERT_TRUE(encoded.ok()) << encoded.error().message;
  EXPECT_EQ(*encoded, all_1252);
}

// Texts whose bytes in some encoding look like another encoding's mark: written in an encoding, they read
// back in it as the same text, whole and in parts.
TEST(DecodeTextAs, TextsThatBeginLikeAMarkReopenInTheEncodingTheyWereWrittenIn) {
  // Behind a UTF-16 LE mark, U+0000 gives FF FE 00 00, the same bytes as the UTF-32 LE mark.
  // U+FFFE in little-endian order is FE FF, the big-endian mark. The last text becomes FF FE 00 00
  // in Windows-1252.
  const std::vector<std::pair<const char*, std::string>> texts = {
      {"U+0000 first", std::string("\0hi", 3)},
      {"U+0000 alone", std::string("\0", 1)},
      {"U+FEFF first", "\xEF\xBB\xBFhi"},
      {"U+FFFE first", "\xEF\xBF\xBEhi"},
      {"the Windows-1252 letters of a UTF-32 mark", std::string("\xC3\xBF\xC3\xBE\0\0", 6)},
  };
  for (const auto& [name, text] : texts) {
    for (TextEncoding encoding : {TextEncoding::kUtf8, TextEncoding::kUtf8Bom, TextEncoding::kUtf16Le, TextEncoding::kUtf16Be,
                                  TextEncoding::kWindows1252}) {
      Result<std::string> encoded = encode_text_as(text, encoding);
      if (!encoded.ok()) continue;  // Windows-1252 holds neither U+FEFF nor U+FFFE
      const Case c{name, *encoded, encoding, text};
      const std::string how = " as " + std::string(encoding_name(encoding));
      expect_result(c, decode_text_as(*encoded, encoding), how);
      if (StreamingDecoder::decodes(encoding)) {
        // The decoder is told the total size before it sees a byte. finish() is called on an
        // rvalue, so the decoder is spent afterwards.
        StreamingDecoder decoder(encoding, encoded->size());
        decoder.add(*encoded);
        expect_result(c, std::move(decoder).finish(), how + ", streamed");
      }
    }
  }
}

// Half a code unit, a high surrogate waiting for its partner or part of a mark may be all that a
// piece ends with, so the decoder must carry these over to the next add(). An odd byte count is
// reported ahead of an unpaired surrogate, even one that comes earlier in the input.
TEST(StreamingDecoder, AnyCutOfTheInputGivesTheWholeInputsAnswer) {
  const std::string unpaired = "UTF-16 input contains an unpaired surrogate.";
  const std::vector<Case> cases = {
      {"pair after ASCII", bytes({0xFF, 0xFE, 'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 'b', 0}), TextEncoding::kUtf16Le, std::string("a\xF0\x9F\x98\x80" "b")},
      {"CRLF", bytes({0, 'a', 0, '\r', 0, '\n', 0, 'b'}), TextEncoding::kUtf16Be, std::string("a\r\nb")},
      {"odd count after a pair", bytes({0x3D, 0xD8, 0x00, 0xDE, 'a'}), TextEncoding::kUtf16Le, fail("UTF-16 input has an incomplete trailing code unit.")},
      {"odd count after an unpaired surrogate", bytes({0x3D, 0xD8, 'a', 0, 'b'}), TextEncoding::kUtf16Le, fail("UTF-16 input has an incomplete trailing code unit.")},
      {"high surrogate before a letter", bytes({'a', 0, 0x3D, 0xD8, 'b', 0}), TextEncoding::kUtf16Le, fail(unpaired)},
      {"two high surrogates", bytes({0xD8, 0x3D, 0xD8, 0x3D, 0xDE, 0x00}), TextEncoding::kUtf16Be, fail(unpaired)},
      {"high surrogate at the end", bytes({'a', 0, 0x3D, 0xD8}), TextEncoding::kUtf16Le, fail(unpaired)},
      {"wrong mark", bytes({0xFE, 0xFF, 0, 'a'}), TextEncoding::kUtf16Le, fail("The file has a UTF-16 BE BOM, not UTF-16 LE.")},
      {"mark, then U+0000", bytes({0xFF, 0xFE, 0, 0, 'a', 0, 0, 0}), TextEncoding::kUtf16Le, std::string("\0a\0", 3)},
      {"mark and one byte", bytes({0xFF, 0xFE, 'a'}), TextEncoding::kUtf16Le, fail("UTF-16 input has an incomplete trailing code unit.")},
      {"windows-1252 CRLF and euro", bytes({'a', '\r', '\n', 0x80, 0xE9}), TextEncoding::kWindows1252, std::string("a\r\n\xE2\x82\xAC\xC3\xA9")},
      {"windows-1252 undefined byte", bytes({'a', 0x81, 'b'}), TextEncoding::kWindows1252, fail("The file contains bytes that are undefined in Windows-1252.")},
  };
  // The pieces are views into c.input, which has to outlive the decoding. Each run needs a fresh
  // decoder because finish() uses it up.
  auto check = [](const Case& c, const std::vector<std::string_view>& pieces, const std::string& cut) {
    StreamingDecoder decoder(c.encoding, c.input.size());
    for (std::string_view piece : pieces) decoder.add(piece);
    expect_result(c, std::move(decoder).finish(), cut);
  };
  for (const Case& c : cases) {
    const std::string_view all = c.input;
    check(c, {all}, "");
    // Both ends are included, so an empty first or last piece is tried too. In "pair after ASCII"
    // a cut at 5 splits the high surrogate's two bytes, and a cut at 6 separates the two halves of
    // the pair.
    for (std::size_t at = 0; at <= all.size(); ++at) check(c, {all.substr(0, at), all.substr(at)}, " cut at " + std::to_string(at));
    std::vector<std::string_view> single;
    for (std::size_t i = 0; i < all.size(); ++i) single.push_back(all.substr(i, 1));
    check(c, single, " byte by byte");
  }
}

// The input decoded as a read in parts does it on its threads: parts of `part_bytes` past any mark the
// decoding skips, each measured and then written in pieces of `piece` bytes. The parts are written
// last first, so that one writing past its place spoils a neighbour already written.
Result<std::string> decode_in_parts(std::string_view input, TextEncoding encoding, std::size_t part_bytes,
                                    std::size_t piece) {
  // Four bytes are enough to tell the longest marks, those of UTF-32; substr gives fewer for a
  // shorter input.
  const PartedDecoding decoding(encoding, input.substr(0, 4));
  std::vector<std::string_view> parts;
  // Seams are counted from the start of the text, not of the input, so an even part_bytes keeps
  // UTF-16 units whole and leaves any odd byte to the last part.
  for (std::size_t at = std::min(decoding.text_start(), input.size()); at < input.size(); at += part_bytes) {
    parts.push_back(input.substr(at, part_bytes));
  }
  // `piece` must be above zero or the loop would not advance.
  auto in_pieces = [piece](std::string_view part, const auto& add) {
    for (std::size_t at = 0; at < part.size(); at += piece) add(part.substr(at, piece));
  };
  std::vector<PartedDecoding::Measure> measures;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    // Every part gets a Measure of its own, as if no other part were known. A part that starts
    // with a low surrogate cannot tell alone whether that is a fault, so the verdict waits for
    // lay_out, which receives the measures in input order.
    measures.push_back(decoding.measure());
    in_pieces(parts[k], [&](std::string_view bytes) { measures.back().add(bytes); });
  }
  Result<PartedDecoding::Layout> layout = decoding.lay_out(measures);
  if (!layout) return fail(layout.error());
  // The buffer gets its final size before any writing and must not be resized after that, since
  // the writers are handed its data pointer.
  std::string text = make_large_buffer(layout->text_bytes);
  // The test comes before the decrement, so k runs from the last part down to 0, and the body is
  // skipped when there are no parts.
  for (std::size_t k = parts.size(); k-- > 0;) {
    PartedDecoding::Writer writer = decoding.writer(layout->places[k], text.data());
    in_pieces(parts[k], [&](std::string_view bytes) { writer.add(bytes); });
    // The bytes are the same in both passes here, so a false result means that measuring and
    // writing disagree about a part.
    if (!writer.finish()) return fail("part " + std::to_string(k) + " wrote other than it measured");
  }
  return text;
}

// Cuts every two to eight bytes put a seam inside every pair, between the halves of every CRLF and
// right before an odd last byte; the answer is the whole input's, errors included.
TEST(PartedDecoding, AnyPartsGiveTheWholeInputsAnswer) {
  const std::string pair_le = bytes({0x3D, 0xD8, 0x00, 0xDE});
  const std::string pair_be = bytes({0xD8, 0x3D, 0xDE, 0x00});
  const std::vector<std::pair<const char*, std::string>> texts_le = {
      {"pairs", pair_le + pair_le + bytes({'a', 0}) + pair_le},
      {"CRLF", bytes({'a', 0, '\r', 0, '\n', 0, 'b', 0})},
      {"two and three bytes", bytes({0xE9, 0, 0xAC, 0x20, 0x2D, 0x4E})},
      {"unpaired high", bytes({'a', 0, 0x3D, 0xD8, 'b', 0})},
      {"two highs", bytes({0x3D, 0xD8, 0x3D, 0xD8}) + pair_le},
      {"unpaired low", bytes({'a', 0, 0x00, 0xDE})},
      {"high at the end", bytes({'a', 0, 0x3D, 0xD8})},
      {"odd last byte", pair_le + bytes({'a'})},
      {"odd count after a fault", bytes({0x00, 0xDE, 'a', 0, 'b'})},
  };
  std::vector<Case> cases;
  for (const auto& [name, text] : texts_le) {
    std::string be = text;
    // Swaps the bytes of each unit to get the big-endian form. An odd last byte has no partner and
    // stays where it is.
    for (std::size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
    // Parts of 8 bytes hold four units, so shifts 0 to 3 place the text at each offset within a
    // part, and shift 4 puts a whole part of filler before it.
    for (std::size_t shift = 0; shift < 5; ++shift) {
      const std::string filler_le = repeat(bytes({'x', 0}), shift);
      const std::string filler_be = repeat(bytes({0, 'x'}), shift);
      // The text stands twice, so that faults and pairs also occur far from the end; the variant
      // without a mark adds a unit between the two. Doubling an odd text gives an even total whose
      // second copy is off by one byte. Odd totals come from the loop over `end` below.
      for (const auto& [encoding, input] : {std::pair{TextEncoding::kUtf16Le, bytes({0xFF, 0xFE}) + filler_le + text + text},
                                            std::pair{TextEncoding::kUtf16Le, filler_le + text + bytes({'y', 0}) + text},
                                            std::pair{TextEncoding::kUtf16Be, bytes({0xFE, 0xFF}) + filler_be + be + be}}) {
        // The whole-input decoder supplies the answer, so these cases check that both ways agree,
        // error messages included.
        cases.push_back({name, input, encoding, decode_text_as(input, encoding)});
      }
    }
  }
  for (std::size_t shift = 0; shift < 5; ++shift) {
    const std::string filler(shift, 'x');
    // One byte is one character here, so a seam cannot split a character, though it can part CR
    // from LF. The second text holds the undefined byte 0x81 twice, and the faults may lie in
    // different parts.
    for (const std::string& text : {bytes({'a', '\r', '\n', 0x80, 0xE9, 'b', 0x9F}), bytes({'a', 0xE9, 0x81, 'b', 0xE9})}) {
      cases.push_back({"windows-1252", filler + text + text, TextEncoding::kWindows1252, decode_text_as(filler + text + text, TextEncoding::kWindows1252)});
    }
  }
  for (std::size_t shift = 0; shift < 5; ++shift) {
    // The only fault, or the only odd byte, at the very end.
    for (const std::string& end : {bytes({0x3D, 0xD8}), bytes({'z'})}) {
      // With shift 0 the pair and the CRLF take exactly 8 bytes, so in parts of 8 `end` is alone
      // in the last part.
      const std::string input = bytes({0xFF, 0xFE}) + repeat(bytes({'x', 0}), shift) + pair_le + bytes({'\r', 0, '\n', 0}) + end;
      cases.push_back({"at the very end", input, TextEncoding::kUtf16Le, decode_text_as(input, TextEncoding::kUtf16Le)});
    }
  }
  cases.push_back({"wrong mark", bytes({0xFE, 0xFF, 0, 'a', 0, 'b'}), TextEncoding::kUtf16Le, fail("The file has a UTF-16 BE BOM, not UTF-16 LE.")});
  // Windows-1252 skips no mark, so all eight bytes are text: FF and FE become two bytes each and
  // the six others stay single, ten in all.
  cases.push_back({"UTF-32 mark", bytes({0xFF, 0xFE, 0, 0, 'a', 0, 0, 0}), TextEncoding::kWindows1252, std::string("\xC3\xBF\xC3\xBE\0\0a\0\0\0", 10)});
  cases.push_back({"UTF-16 mark, then U+0000", bytes({0xFF, 0xFE, 0, 0, 'a', 0}), TextEncoding::kUtf16Le, std::string("\0a", 2)});
  // Nothing is left after the mark, so there are no parts and lay_out gets an empty list.
  cases.push_back({"mark alone", bytes({0xFF, 0xFE}), TextEncoding::kUtf16Le, std::string()});
  for (const Case& c : cases) {
    // Part sizes are even because a part has to begin on a whole UTF-16 unit. Pieces have no such
    // rule: 1 and 3 cut through units, and 64 hands over each part in one go.
    for (std::size_t part_bytes : {2, 4, 6, 8}) {
      for (std::size_t piece : {1, 3, 64}) {
        expect_result(c, decode_in_parts(c.input, c.encoding, part_bytes, piece),
                      " (" + std::string(encoding_name(c.encoding)) + ", " + testing::PrintToString(c.input) + ", parts of " +
                          std::to_string(part_bytes) + ", pieces of " + std::to_string(piece) + ")");
      }
    }
  }
}

// Bytes that changed between a part's measure and its writing (a file rewritten during the read) must not
// spill into the next part's text: the writer stops at the end of its place and says so.
TEST(PartedDecoding, AWriterNeverPassesTheEndOfItsPlace) {
  // Both strings of a row have the same number of bytes, since a part keeps its byte range and
  // just the content changes.
  struct Case {
    const char* name;
    TextEncoding encoding;
    std::string measured;
    std::string written;
  };
  // Twelve characters fill 36 bytes of a 40-byte place, so the run of 28 letters after them has
  // room for four. In the pair row the place is 3 bytes: one letter leaves 2, too few for the four
  // of the pair.
  const std::string cjk = repeat(bytes({0x2D, 0x4E}), 12);
  const std::vector<Case> cases = {
      {"longer characters", TextEncoding::kUtf16Le, repeat(bytes({'a', 0}), 40), repeat(bytes({0x2D, 0x4E}), 40)},
      {"an ASCII run where the place is full", TextEncoding::kUtf16Le, repeat(bytes({'a', 0}), 40), cjk + repeat(bytes({'a', 0}), 28)},
      {"a pair where the place is full", TextEncoding::kUtf16Be, repeat(bytes({0, 'a'}), 3), bytes({0, 'a', 0xD8, 0x3D, 0xDE, 0x00})},
      {"shorter characters", TextEncoding::kUtf16Le, repeat(bytes({0x2D, 0x4E}), 40), repeat(bytes({'a', 0}), 40)},
      {"a fault", TextEncoding::kUtf16Le, repeat(bytes({'a', 0}), 4), bytes({'a', 0, 0x00, 0xDE, 'a', 0, 'a', 0})},
      {"windows-1252 two-byte characters", TextEncoding::kWindows1252, std::string(40, 'a'), std::string(40, '\xE9')},
      {"windows-1252 ASCII after them", TextEncoding::kWindows1252, std::string(40, 'a'), std::string(20, '\xE9') + std::string(20, 'a')},
      {"windows-1252 undefined byte", TextEncoding::kWindows1252, std::string(4, 'a'), "a\x81" "aa"},
  };
  for (const Case& c : cases) {
    // The empty head means that there is no mark, so the measured bytes are all text.
    const PartedDecoding decoding(c.encoding, "");
    PartedDecoding::Measure measure = decoding.measure();
    measure.add(c.measured);
    const std::vector<PartedDecoding::Measure> measures = {measure};
    Result<PartedDecoding::Layout> layout = decoding.lay_out(measures);
    ASSERT_TRUE(layout.ok()) << c.name;
    const std::string guard(32, '#');
    // The guard lies directly behind the place, inside the same string, so a small overrun shows
    // as changed '#' characters instead of touching foreign memory.
    std::string text = std::string(layout->text_bytes, '.') + guard;
    PartedDecoding::Writer writer = decoding.writer(layout->places[0], text.data());
    writer.add(c.written);
    // finish() must also refuse text that is too short: 40 letters written into a place measured
    // for 40 CJK characters fill 40 of its 120 bytes.
    EXPECT_FALSE(writer.finish()) << c.name;
    EXPECT_EQ(text.substr(layout->text_bytes), guard) << c.name;
  }
}

// The limit counts the text before the first fault, wherever the parts end.
TEST(PartedDecoding, DecodedSizeLimitIsExact) {
  const std::string too_large = "Decoded text exceeds the maximum supported size of 200 MB.";
  const std::string unpaired = "UTF-16 input contains an unpaired surrogate.";
  // 69,905,066 three-byte characters and two ASCII ones make exactly the limit; so do as many
  // Windows-1252 bytes of two.
  const std::string utf16_at_limit = repeat(bytes({0x4E, 0x00}), 69'905'066) + bytes({0, 'a', 0, 'b'});
  const std::string latin_at_limit(kMaxTextBytes / 2, '\xE9');
  struct LimitCase {
    const char* name;
    // A reference, so that the rows share the two large strings instead of copying them; both must
    // outlive the table.
    const std::string& middle;
    std::string before;
    std::string after;
    TextEncoding encoding;
    std::string error;  // none: the limit's worth of text
  };
  // In "a fault at it" exactly the limit's worth of text precedes the lone surrogate, so the
  // surrogate is reported. With one more letter before it, the size is. An undefined Windows-1252
  // byte is reported even when the text is already past the limit.
  const std::vector<LimitCase> cases = {
      {"at the limit", utf16_at_limit, "", "", TextEncoding::kUtf16Be, ""},
      {"one past it", utf16_at_limit, "", bytes({0, 'c'}), TextEncoding::kUtf16Be, too_large},
      {"a fault past it", utf16_at_limit, "", bytes({0, 'c', 0xDC, 0x00}), TextEncoding::kUtf16Be, too_large},
      {"a fault at it", utf16_at_limit, "", bytes({0xDC, 0x00, 0, 'c'}), TextEncoding::kUtf16Be, unpaired},
      {"a high surrogate at the end, past it", utf16_at_limit, "", bytes({0, 'c', 0xD8, 0x3D}), TextEncoding::kUtf16Be, too_large},
      {"a fault before the limit", utf16_at_limit, bytes({0xDC, 0x00}), bytes({0, 'c'}), TextEncoding::kUtf16Be, unpaired},
      {"windows-1252 at the limit", latin_at_limit, "", "", TextEncoding::kWindows1252, ""},
      {"windows-1252 past it", latin_at_limit, "", "a", TextEncoding::kWindows1252, too_large},
      {"windows-1252 undefined byte past it", latin_at_limit, "", "a\x81", TextEncoding::kWindows1252,
       "The file contains bytes that are undefined in Windows-1252."},
  };
  for (const LimitCase& c : cases) {
    std::string input;
    // Reserving the sum up front keeps the appends from reallocating and copying a huge string.
    reserve_large(input, c.before.size() + c.middle.size() + c.after.size());
    input.append(c.before).append(c.middle).append(c.after);
    // Parts of 16 MiB split the UTF-16 inputs into nine. No part comes near the limit alone, so
    // passing it can be noticed just by adding up the measures.
    Result<std::string> parted = decode_in_parts(input, c.encoding, std::size_t{16} << 20, kReadChunkBytes);
    if (c.error.empty()) {
      ASSERT_TRUE(parted.ok()) << c.name << ": " << parted.error().message;
      EXPECT_EQ(parted->size(), kMaxTextBytes) << c.name;
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 200 MB texts on a mismatch.
      // The middle can stand for the whole input, as the rows without an error have nothing before
      // or after it.
      EXPECT_TRUE(*parted == *decode_text_as(c.middle, c.encoding)) << c.name;
    } else {
      ASSERT_FALSE(parted.ok()) << c.name;
      EXPECT_EQ(parted.error().message, c.error) << c.name;
    }
  }
}

TEST(DecodeTextAs, DecodedSizeLimitIsExact) {
  const std::string too_large = "Decoded text exceeds the maximum supported size of 200 MB.";
  // 150 MB of CJK in UTF-16 LE: 3 output bytes for every 2 input bytes.
  Result<std::string> cjk = decode_text_as(bytes({0xFF, 0xFE}) + repeat(bytes({0x00, 0x4E}), 157'286'400 / 2), TextEncoding::kUtf16Le);
  ASSERT_FALSE(cjk.ok());
  EXPECT_EQ(cjk.error().message, too_large);

  // 69,905,066 three-byte characters and two ASCII ones make exactly the limit.
  std::string exact = repeat(bytes({0x4E, 0x00}), 69'905'066) + bytes({0, 'a', 0, 'b'});
  // false stands for big-endian order, the one `exact` is written in.
  Result<std::string> at_limit = decode_utf16(exact, false);
  ASSERT_TRUE(at_limit.ok()) << at_limit.error().message;
  EXPECT_EQ(at_limit->size(), kMaxTextBytes);
  // One more letter makes 209,715,201 bytes, a single byte too many.
  exact += bytes({0, 'c'});
  Result<std::string> over = decode_utf16(exact, false);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, too_large);

  // Windows-1252 0xE9 becomes two bytes.
  std::string latin(kMaxTextBytes / 2, '\xE9');
  Result<std::string> latin_at_limit = decode_text_as(latin, TextEncoding::kWindows1252);
  ASSERT_TRUE(latin_at_limit.ok());
  EXPECT_EQ(latin_at_limit->size(), kMaxTextBytes);
  // The 104,857,600 letters of two bytes already fill the limit, so one ASCII letter passes it.
  latin += 'a';
  Result<std::string> latin_over = decode_text_as(latin, TextEncoding::kWindows1252);
  ASSERT_FALSE(latin_over.ok());
  EXPECT_EQ(latin_over.error().message, too_large);
  // An undefined byte wins over the size.
  latin += '\x81';
  EXPECT_EQ(decode_text_as(std::move(latin), TextEncoding::kWindows1252).error().message, "The file contains bytes that are undefined in Windows-1252.");
}

TEST(DecodeTextAs, OddBomlessUtf16PastTheSampleFailsWhenReadAsUtf16) {
  // 20,000 * 4 + 1 = 80,001 bytes, more than the sample. The guess therefore still says UTF-16 LE,
  // and the odd last byte comes to light when the whole input is decoded.
  std::string input = repeat(bytes({'h', 0, 'i', 0}), 20'000) + "h";
  EXPECT_TRUE(looks_like_bomless_utf16(input, true));
  EXPECT_EQ(decode_text_as(input, TextEncoding::kUtf16Le).error().message, "UTF-16 input has an incomplete trailing code unit.");
}

}  // namespace
}  // namespace tw::files
