/*
 * Checks the text encoders and decoders: URL, hex, Base64, HTML entities and gzip carried in
 * Base64. Tables of id, input and described outcome pin the exact output, message and level,
 * including the wording of errors. Helpers such as the UTF-8 fault finder, the entity table and
 * the gzip functions are also tested directly. The closing tests run bodies through a recorder
 * that collects progress and can raise the cancel flag from inside a report.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outcome_text.h"
#include "transform/codecs.h"
#include "transform/html_entities.h"

namespace tw::transform {
namespace {

using testing::check_cases;
using testing::describe;

// Both strings serve as the compressor's exact expected output and as input for the decompressor,
// so a change in the compressed bytes fails the test even if they would still unpack correctly.
constexpr char kEmptyGzip[] = "H4sIAAAAAAAA/wMAAAAAAAAAAAA=";
constexpr char kHelloGzip[] = "H4sIAAAAAAAA//NIzcnJBwCCidH3BQAAAA==";

// Where encoding or decoding changes nothing, the outcome is the unchanged text with an "already"
// message at info level. Hex input may be broken up by spaces, tabs, line ends and form feeds,
// even between the two digits of a byte, but a vertical tab is an invalid character. An invalid
// character is reported whole, so é appears as its two bytes.
TEST(EncoderBodies, UrlAndHex) {
  // URL decoding leaves a plus as it is and keeps a percent sign that lacks two hex digits. In
  // "%c3%A9%%41%4" the first two escapes form é, the next percent sign stays because another
  // follows it, %41 becomes A and the cut-off %4 stays. The decoded bytes must then be valid
  // UTF-8.
  check_cases({
      {"url.encode", "a b&c=d/e", "replace[a%20b%26c%3Dd%2Fe] URL-encoded. success"},
      {"url.encode", "a+b\r\n\xC3\xA9", "replace[a%2Bb%0D%0A%C3%A9] URL-encoded. success"},
      {"url.encode", "abc-._~", "replace[abc-._~] Text is already URL-encoded. info"},
      {"url.encode", "", "replace[] Text is already URL-encoded. info"},
      {"url.decode", "a%20b+c", "replace[a b+c] URL-decoded. success"},
      {"url.decode", "%c3%A9%%41%4", "replace[\xC3\xA9%A%4] URL-decoded. success"},
      {"url.decode", "100%zz", "replace[100%zz] Text is already URL-decoded. info"},
      {"url.decode", "%C3", "fail URL decode failed: incomplete utf-8 byte sequence from index 0"},
      {"url.decode", "a%FFb", "fail URL decode failed: invalid utf-8 sequence of 1 bytes from index 1"},
      {"convert.ascii-to-hex", "Hi", "replace[4869] Converted to hex. success"},
      {"convert.ascii-to-hex", "\xC3\xA9\r\n", "replace[C3A90D0A] Converted to hex. success"},
      {"convert.ascii-to-hex", "", "replace[] Text is already hex. info"},
      {"convert.hex-to-ascii", "48 69", "replace[Hi] Decoded hex to text. success"},
      {"convert.hex-to-ascii", "4869", "replace[Hi] Decoded hex to text. success"},
      {"convert.hex-to-ascii", "4 8\r\n6\t9\f", "replace[Hi] Decoded hex to text. success"},
      {"convert.hex-to-ascii", "c3a9", "replace[\xC3\xA9] Decoded hex to text. success"},
      {"convert.hex-to-ascii", "486", "fail Hex string has an odd number of nibbles."},
      {"convert.hex-to-ascii", "0x48", "fail Invalid hex character: 'x'"},
      {"convert.hex-to-ascii", "48\v69", "fail Invalid hex character: '\v'"},
      {"convert.hex-to-ascii", "4\xC3\xA9", "fail Invalid hex character: '\xC3\xA9'"},
      {"convert.hex-to-ascii", "FF", "fail Hex decoded to non-UTF-8 bytes: invalid utf-8 sequence of 1 bytes from index 0"},
      {"convert.hex-to-ascii", "", "replace[] Text is already decoded. info"},
  });
}

// The standard decoder demands exact padding. The URL variant writes none and accepts either none
// or the full amount, so "Pw" is fine but "Pw=" is not. Each variant refuses the other's special
// symbols: 45 is the minus, 43 the plus.
TEST(EncoderBodies, Base64BothVariants) {
  // 60 bytes encode to 80 characters; a line feed after the 76th is symbol 10 at offset 76.
  std::string sixty;
  // Covers the codes 32 to 91, which are 60 printable characters.
  for (char c = 32; c < 92; ++c) sixty.push_back(c);
  std::string wrapped = encode_base64(sixty, Base64Variant::Standard);
  wrapped.insert(76, "\n");
  // Whitespace is trimmed from the ends only, including the ideographic space, and offsets count
  // from the trimmed text: the $ after "\r\n SG" is at offset 2. The last symbol may not carry
  // stray bits. Before a single "=" its low two bits must be zero, which holds for 8 (value 60)
  // but not for 9 (value 61), hence the error at offset 6.
  check_cases({
      {"encoding.base64-encode", "Hello", "replace[SGVsbG8=] Encoded to Base64. success"},
      {"encoding.base64-encode", "?\?>", "replace[Pz8+] Encoded to Base64. success"},
      {"encoding.base64-encode", "?", "replace[Pw==] Encoded to Base64. success"},
      {"encoding.base64-encode", "\xC3\xA9\r\n", "replace[w6kNCg==] Encoded to Base64. success"},
      {"encoding.base64-encode", "", "replace[] Text is already valid Base64. info"},
      {"encoding.base64url-encode", "?\?>", "replace[Pz8-] Encoded to Base64URL. success"},
      {"encoding.base64url-encode", "?", "replace[Pw] Encoded to Base64URL. success"},
      {"encoding.base64url-encode", "", "replace[] Text already matches its Base64URL output. info"},
      {"encoding.base64-decode", "\r\n \xE3\x80\x80SGVsbG8=\n\n", "replace[Hello] Decoded from Base64. success"},
      {"encoding.base64-decode", "w6kNCg==", "replace[\xC3\xA9\r\n] Decoded from Base64. success"},
      {"encoding.base64-decode", "  ", "replace[] Decoded from Base64. success"},
      {"encoding.base64-decode", "", "replace[] Text is already decoded. info"},
      {"encoding.base64-decode", "SGVsbG8", "fail Invalid Base64: Invalid padding"},
      {"encoding.base64-decode", "SGVsbG8==", "fail Invalid Base64: Invalid symbol 61, offset 7."},
      {"encoding.base64-decode", "SGVsbG9=", "fail Invalid Base64: Invalid last symbol 57, offset 6."},
      {"encoding.base64-decode", "SG$sbG8=", "fail Invalid Base64: Invalid symbol 36, offset 2."},
      {"encoding.base64-decode", "\r\n SG$sbG8=", "fail Invalid Base64: Invalid symbol 36, offset 2."},
      {"encoding.base64-decode", "SGVsbG8-", "fail Invalid Base64: Invalid symbol 45, offset 7."},
      {"encoding.base64-decode", "AA=A", "fail Invalid Base64: Invalid symbol 61, offset 2."},
      {"encoding.base64-decode", "=AAA", "fail Invalid Base64: Invalid symbol 61, offset 0."},
      {"encoding.base64-decode", "AAAAA", "fail Invalid Base64: Invalid input length: 5"},
      {"encoding.base64-decode", "AAAA!", "fail Invalid Base64: Invalid symbol 33, offset 4."},
      {"encoding.base64-decode", wrapped, "fail Invalid Base64: Invalid symbol 10, offset 76."},
      {"encoding.base64-decode", "/w==", "fail Base64 decoded to non-UTF-8 bytes: invalid utf-8 sequence of 1 bytes from index 0"},
      {"encoding.base64url-decode", "SGVsbG8", "replace[Hello] Decoded from Base64URL. success"},
      {"encoding.base64url-decode", " SGVsbG8=\n", "replace[Hello] Decoded from Base64URL. success"},
      {"encoding.base64url-decode", "Pz8-", "replace[?\?>] Decoded from Base64URL. success"},
      {"encoding.base64url-decode", "Pz8+", "fail Invalid Base64URL: Invalid symbol 43, offset 3."},
      {"encoding.base64url-decode", "SGVsbG8==", "fail Invalid Base64URL: Invalid symbol 61, offset 7."},
      {"encoding.base64url-decode", "Pw=", "fail Invalid Base64URL: Invalid padding"},
      {"encoding.base64url-decode", "4pw", "fail Base64URL decoded to non-UTF-8 bytes: incomplete utf-8 byte sequence from index 0"},
  });
}

// "Incomplete" is used only when the text ends inside a sequence that was good so far. Otherwise
// the fault is "invalid", and its byte count says how many bytes fitted before the break: E2 82
// followed by A gives 2. Surrogates (ED A0), overlong forms (C0 80) and values above U+10FFFF (F4
// 90) already fail at the second byte or earlier and give 1.
TEST(Utf8Error, DescribesTheFirstFaultWordForWord) {
  struct Row {
    std::string bytes;
    const char* expected;  // null: valid
  };
  // The literals are split before an A because a hex escape takes in every hex digit that follows,
  // and A is one.
  const Row rows[] = {
      {"", nullptr},
      {"a\xC3\xA9\xF0\x9F\x98\x80", nullptr},
      {"\xFF", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"abcdefghij\xFF", "invalid utf-8 sequence of 1 bytes from index 10"},
      {"abcdefgh\xC3", "incomplete utf-8 byte sequence from index 8"},
      {"ab\xC3", "incomplete utf-8 byte sequence from index 2"},
      {"\xE2\x82" "A", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"x\xF0\x9F\x98" "A", "invalid utf-8 sequence of 3 bytes from index 1"},
      {"\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 0"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const Row& r : rows) {
    auto got = utf8_error(r.bytes);
    if (r.expected) {
      // If no fault is found, the placeholder makes the row fail with a readable difference.
      EXPECT_EQ(got.value_or("(valid)"), r.expected);
    } else {
      // The streamed value is evaluated only when the expectation fails, which is when got holds a
      // message, so the dereference never meets an empty optional.
      EXPECT_FALSE(got) << *got;
    }
  }
}

// Encoding touches only the ampersand, angle brackets and both quotes; é stays as it is. Decoding
// needs the closing semicolon and leaves unknown names, surrogates, values past U+10FFFF and
// malformed numbers as written, though a plus sign before the digits is accepted. Names are
// case-sensitive: &AMP; is known, &Amp; is not.
TEST(EncoderBodies, HtmlEntitiesBothWays) {
  // Decoded text is not scanned again, so "&amp;lt;" becomes "&lt;" and stops there. An ampersand
  // that starts no entity is kept and the search goes on right after it: "&&lt;" gives "&<". One
  // name may stand for several code points, as &fjlig; does with its two letters.
  check_cases({
      {"encoding.html-encode", "a<b&c", "replace[a&lt;b&amp;c] Encoded HTML entities. success"},
      {"encoding.html-encode", "\"'>\r\n\xC3\xA9", "replace[&quot;&#39;&gt;\r\n\xC3\xA9] Encoded HTML entities. success"},
      {"encoding.html-encode", "plain \xC3\xA9", "replace[plain \xC3\xA9] No HTML-sensitive characters needed encoding. info"},
      {"encoding.html-encode", "", "replace[] No HTML-sensitive characters needed encoding. info"},
      {"encoding.html-decode", "&lt;&#65;&#x42;&amp;", "replace[<AB&] Decoded HTML entities. success"},
      {"encoding.html-decode", "&unknown; &amp &#xD800; &#x110000; &#; &#x; &#12a;",
       "replace[&unknown; &amp &#xD800; &#x110000; &#; &#x; &#12a;] No HTML entities were found. info"},
      {"encoding.html-decode", "&&lt; &amp&gt; &AMP; &#+65; &#X+42; &amp;lt;", "replace[&< &amp> & A B &lt;] Decoded HTML entities. success"},
      {"encoding.html-decode", "&Amp; &eacute;&NotNestedGreaterGreater;\r\n&fjlig;",
       "replace[&Amp; \xC3\xA9\xE2\xAA\xA2\xCC\xB8\r\nfj] Decoded HTML entities. success"},
      {"encoding.html-decode", "&#128512;&#x1F600;", "replace[\xF0\x9F\x98\x80\xF0\x9F\x98\x80] Decoded HTML entities. success"},
      {"encoding.html-decode", "", "replace[] No HTML entities were found. info"},
  });
}

TEST(HtmlEntities, TableHoldsTheStandardsNamesSortedAndUnique) {
  EXPECT_EQ(std::size(kHtmlEntities), 2125u);
  for (std::size_t i = 1; i < kHtmlEntityCount; ++i) {
    // Strictly less than the name before it, which rules out duplicates as well as wrong order.
    EXPECT_LT(kHtmlEntities[i - 1].name, kHtmlEntities[i].name) << i;
  }
  // Decoding every name gives its text: the table as the body sees it.
  std::string all;
  std::string expected;
  // All names go into one input, so a single name left undecoded, or given another text, breaks
  // the comparison.
  for (const HtmlEntity& e : kHtmlEntities) {
    all += "&" + std::string(e.name) + ";";
    expected += e.text;
  }
  EXPECT_EQ(describe(testing::run("encoding.html-decode", all)),
            "replace[" + expected + "] Decoded HTML entities. success");
}

// Each stage of unpacking has its own wording: Base64, gzip header, deflate data, checksum, early
// end and finally UTF-8. Whitespace around the Base64 is trimmed, but a space inside it is an
// invalid symbol. Empty input is not treated as already decoded here; it fails as a missing gzip
// header.
TEST(EncoderBodies, GzipBytesAreExactAndReadBack) {
  const std::string full_header =
      "H4sIHgAAAAAAAwMAeHl6bmFtZS50eHQAYSBjb21tZW50ALXm88hUKMlILUoFALoU1RoIAAAAR0FSQkFHRQ==";
  check_cases({
      {"encoding.gzip-to-base64", "", std::string("replace[") + kEmptyGzip + "] Compressed text to Base64-encoded gzip. success"},
      {"encoding.gzip-to-base64", "Hello", std::string("replace[") + kHelloGzip + "] Compressed text to Base64-encoded gzip. success"},
      {"encoding.gzip-to-base64", "Gr\xC3\xBC\xC3\x9F" "e, \xE4\xB8\x96\xE7\x95\x8C\r\nline two",
       "replace[H4sIAAAAAAAA/3MvOrzn8PxUHYUnO6Y9n9rDy5WTmZeqUFKeDwAJmK8OGQAAAA==] Compressed text to Base64-encoded gzip. success"},
      {"encoding.gzip-from-base64", kEmptyGzip, "replace[] Decompressed Base64-encoded gzip text. success"},
      {"encoding.gzip-from-base64", std::string("\n ") + kHelloGzip + "\r\n", "replace[Hello] Decompressed Base64-encoded gzip text. success"},
      {"encoding.gzip-from-base64", "H4sIAAAAAAAA/3MvOrzn8PxUHYUnO6Y9n9rDy5WTmZeqUFKeDwAJmK8OGQAAAA==",
       "replace[Gr\xC3\xBC\xC3\x9F" "e, \xE4\xB8\x96\xE7\x95\x8C\r\nline two] Decompressed Base64-encoded gzip text. success"},
      // Extra field, name, comment and header CRC are read; bytes after the trailer are ignored.
      {"encoding.gzip-from-base64", full_header, "replace[Hi there] Decompressed Base64-encoded gzip text. success"},
      {"encoding.gzip-from-base64", "bm90IGd6aXAgYXQgYWxs", "fail Gzip decompression failed: invalid gzip header"},
      {"encoding.gzip-from-base64", "H4sIAAAAAAAA/wcAAA==", "fail Gzip decompression failed: corrupt deflate stream"},
      {"encoding.gzip-from-base64", "H4sIAAAAAAAA//NIzcnJBwCDidH3BQAAAA==",
       "fail Gzip decompression failed: corrupt gzip stream does not have a matching checksum"},
      {"encoding.gzip-from-base64", "H4sIAAAAAAAA//NIzcnJBwCCidH3BQ==", "fail Gzip decompression failed: unexpected end of gzip stream"},
      {"encoding.gzip-from-base64", "", "fail Gzip decompression failed: invalid gzip header"},
      {"encoding.gzip-from-base64", "H4sI AAAA", "fail Invalid Base64 gzip input: Invalid symbol 32, offset 4."},
      {"encoding.gzip-from-base64", "H4sIAAAAAAAA//sPAAAAAP8BAAAA",
       "fail Gzip decompressed to non-UTF-8 bytes: invalid utf-8 sequence of 1 bytes from index 0"},
  });
}

// The limit is inclusive: 100,000 bytes of output pass a limit of 100,000 and fail one of 99,999.
// The refusal has the same text whatever limit the caller passes.
TEST(GzipReader, OutputMayReachTheLimitButNotPassIt) {
  const GzipResult member = gzip_compress(std::string(100'000, 'a'));
  // Asserted rather than expected, since the checks below mean nothing without a good member.
  ASSERT_EQ(member.status, GzipResult::Status::Done);
  EXPECT_EQ(gzip_decompress(member.bytes, 100'000).bytes.size(), 100'000u);
  const GzipResult refused = gzip_decompress(member.bytes, 99'999);
  EXPECT_EQ(refused.status, GzipResult::Status::Failed);
  EXPECT_EQ(refused.message, "Gzip output exceeds the 200 MB safety limit.");
}

TEST(GzipReader, StopsAt200MegabytesWithoutHoldingMore) {
  // One byte over the default limit, made of a repeated letter so that the compressed member stays
  // small.
  const GzipResult member = gzip_compress(std::string(kGzipOutputLimit + 1, 'a'));
  ASSERT_EQ(member.status, GzipResult::Status::Done);
  const GzipResult refused = gzip_decompress(member.bytes);
  EXPECT_EQ(refused.message, "Gzip output exceeds the 200 MB safety limit.");
  // Whatever was unpacked before the refusal must not itself exceed the limit.
  EXPECT_LE(refused.bytes.size(), kGzipOutputLimit);
  // The body hands this message on unchanged, without the "Gzip decompression failed:" prefix that
  // other faults get.
  EXPECT_EQ(describe(testing::run("encoding.gzip-from-base64", encode_base64(member.bytes, Base64Variant::Standard))),
            "fail Gzip output exceeds the 200 MB safety limit.");
}

// Runs bodies with a cancel flag that can change during the run. Neither the flag nor the events
// are reset between runs: events add up, and once the flag is raised every later run on the same
// object starts cancelled.
struct Recorded {
  std::atomic<bool> cancelled{false};
  std::vector<std::pair<uint32_t, uint32_t>> events;
  bool cancel_on_first = false;

  TransformationOutcome run(std::string_view id, std::string_view text) {
    TransformationContext ctx{text, cancelled};
    ctx.report = [this](uint32_t current, uint32_t total) {
      events.emplace_back(current, total);
      // Raised from within the body's own report call, which puts the cancel in the middle of the
      // work without a second thread.
      if (cancel_on_first) cancelled = true;
    };
    return run_transformation_body(*transformation_index(id), ctx);
  }
};

using Events = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(EncoderProgress, ReportsInBytesAboutOncePerPercent) {
  {
    Recorded r;
    r.run("encoding.gzip-to-base64", "abc");
    EXPECT_EQ(r.events, (Events{{3, 3}}));
  }
  {
    // Two runs share one recorder, so the empty list proves that neither body reports on empty
    // text.
    Recorded r;
    r.run("encoding.gzip-to-base64", "");
    r.run("encoding.html-encode", "");
    EXPECT_TRUE(r.events.empty());
  }
  {
    Recorded r;
    // Positions are byte offsets at the start of each character. The é takes bytes 1 and 2, so the
    // offsets go from 1 to 3, and the total of 4 is not reported at the end.
    r.run("encoding.html-encode", "a\xC3\xA9<");
    EXPECT_EQ(r.events, (Events{{0, 4}, {1, 4}, {3, 4}}));
  }
  {
    Recorded r;
    // One percent of 1000 bytes is 10, so reports come at 0, 10, and so on up to 990, which makes
    // 100.
    r.run("encoding.html-encode", std::string(1000, 'x'));
    ASSERT_EQ(r.events.size(), 100u);
    EXPECT_EQ(r.events[1], (std::pair<uint32_t, uint32_t>{10, 1000}));
  }
  {
    // Chunks of 65,536 bytes in; the reader takes compressed bytes in steps of 32,768.
    const std::string text(200'000, 'q');
    Recorded r;
    auto out = r.run("encoding.gzip-to-base64", text);
    // Compression reports the end of each chunk: three full ones reach 196,608 and the remaining
    // 3392 bytes complete the 200,000. Each is more than one percent of the text, so none is held
    // back.
    EXPECT_EQ(r.events, (Events{{65'536, 200'000}, {131'072, 200'000}, {196'608, 200'000}, {200'000, 200'000}}));
    const std::string encoded = std::get<ReplaceText>(out).output;
    Recorded back;
    EXPECT_EQ(describe(back.run("encoding.gzip-from-base64", encoded)),
              "replace[" + text + "] Decompressed Base64-encoded gzip text. success");
    ASSERT_FALSE(back.events.empty());
    // The counts are compressed bytes, whose number is not fixed here; what matters is that the
    // last report reaches the total.
    EXPECT_EQ(back.events.back().first, back.events.back().second);
  }
}

TEST(EncoderProgress, ACancelDuringTheWalkWins) {
  for (std::string_view id : {"encoding.gzip-to-base64", "encoding.html-encode"}) {
    // A new recorder for each id, because the flag raised in one run would stop the next before
    // its first report.
    Recorded r;
    r.cancel_on_first = true;
    // The flag goes up during the first report, so the body must look at it again afterwards and
    // drop its partial output instead of returning it.
    EXPECT_EQ(describe(r.run(id, std::string(300'000, '<'))), "fail Transformation cancelled.") << id;
  }
  Recorded r;
  r.cancel_on_first = true;
  // The member is built outside the recorder, so only the decompression is cancelled. The cancel
  // has to win even if the first report is already the one for the last compressed bytes.
  const std::string member = encode_base64(gzip_compress(std::string(300'000, 'z')).bytes, Base64Variant::Standard);
  EXPECT_EQ(describe(r.run("encoding.gzip-from-base64", member)), "fail Transformation cancelled.");
}

}  // namespace
}  // namespace tw::transform
