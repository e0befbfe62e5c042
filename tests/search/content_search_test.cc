/*
 * Checks the content search from end to end: files are written to a temporary directory, a query
 * is analysed from text and options, and search_file_content returns the hits by file path. The
 * cases cover how matches are counted in literal, whole-word and regex mode, which snippets are
 * kept, and how bytes are decoded. The rest concerns files as such: which are passed over without
 * an error, and which conditions end the whole search. The fixture's cancel flag goes into each
 * search, so a test that sets it affects its later searches.
 */
#include "search/content_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "search/text_reader.h"
#include "support/temp_dir.h"

namespace tw::search {
namespace {

namespace fs = std::filesystem;

SearchQuery query_of(const std::string& text, SearchOptions options = {}) { return analyze_search_query(text, options); }

class ContentSearchTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& bytes) {
    fs::path path = tmp.path() / name;
    // Binary mode keeps the bytes as given, and the unnamed stream closes with the statement, so
    // the file is complete before a search reads it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  Result<ContentHits> search(const std::vector<fs::path>& files, const SearchQuery& query) {
    return search_file_content(files, query, cancel);
  }
  // The hits of one file holding `bytes`, when it has any.
  std::optional<FileContentHits> hits_of(const std::string& bytes, const SearchQuery& query) {
    // Repeated calls within one test reuse the name; opening the file for output truncates it, so
    // earlier content does not linger.
    fs::path path = write("one.txt", bytes);
    auto hits = search({path}, query);
    EXPECT_TRUE(hits.ok()) << (hits.ok() ? "" : hits.error().message);
    // A failed search and one without hits both return nullopt; the check above is what reports
    // the failure.
    if (!hits.ok() || hits->empty()) return std::nullopt;
    return hits->at(path.string());
  }

  testing::TempDir tmp;
  // The fixture is built anew for each test, so a flag set in one does not reach the next.
  std::atomic<bool> cancel{false};
};

// One line of the counting table: the file's bytes, the query with its options, and the expected
// total.
struct CountCase {
  const char* content;
  const char* query;
  SearchOptions options;
  std::uint64_t match_count;  // 0: the file has no hits
};

TEST_F(ContentSearchTest, MatchingAndCountingByMode) {
  // Literal terms count occurrences, while a regex counts matching lines: "foo foofoo" gives 3 and
  // 1. With whole_word, one whole occurrence qualifies the line and then each occurrence in it
  // counts, so "cat concatenate" gives 2. In "-a-a-b" only the second, overlapping "-a-" has word
  // boundaries on both sides; it qualifies the line, yet the count without overlaps is 1.
  const CountCase cases[] = {
      {"a.b\n", "a.b", {}, 1},
      {"axb\n", "a.b", {}, 0},
      {"axb\n", "a.b", {.use_regex = true}, 1},
      {"foo foofoo\n", "foo", {}, 3},
      {"foo foofoo\n", "foo", {.use_regex = true}, 1},
      {"FOO Foo\n", "foo", {}, 2},
      {"FOO Foo\n", "foo", {.case_sensitive = true}, 0},
      {"FOO caf\u00E9 Foo\n", "foo", {}, 2},
      {"\u0130i\n", "i", {}, 2},  // the dotted capital I lower-cases to i and a combining dot
      {"\u212A\n", "k", {}, 1},   // the Kelvin sign lower-cases to k
      {"cat concatenate\n", "cat", {.whole_word = true}, 2},
      {"concatenate\n", "cat", {.whole_word = true}, 0},
      {"le café noir\n", "café", {.whole_word = true}, 1},
      {"cafés\n", "café", {.whole_word = true}, 0},
      {"#tag here\n", "#tag", {.whole_word = true}, 0},  // \b before "#" needs a word character
      {"x#tag\n", "#tag", {.whole_word = true}, 1},
      {"call(x)\n", "(", {}, 1},
      {"one\ntwo one\nthree\n", "o", {.use_regex = true}, 2},
      {"x\r\n", "x\\s", {.use_regex = true}, 1},
      {"x\n", "x\\s", {.use_regex = true}, 0},
      {"ab\ncd\n", "b\\sc", {.use_regex = true}, 0},  // a match across a line break counts for no line
      {"ab\nb c\n", "(?s)b.c", {.use_regex = true}, 1},
      {"one two\n", "e\\b", {.use_regex = true}, 1},
      {"abc\nxyz abc\n", "^abc", {.use_regex = true}, 1},
      {"\xEF\xBB\xBF" "abc\n", "^abc", {.use_regex = true}, 1},
      {"caf\xE9 ol\xE9\n", "caf", {}, 1},
      // ASCII terms: letters compared without case, the characters whose folding differs, overlapping
      // occurrences for the whole-word test, every occurrence counted in a line that matches.
      {"\xFFTHE\xFE the\n", "the", {}, 2},
      {"x the\nno\r\nTHE end", "the", {}, 2},
      {"The the THE\n", "The", {.case_sensitive = true}, 1},
      {"\u017F\n", "s", {}, 1},  // the long s folds to s but lower-cases to itself
      {"\u017Fs\n", "s", {}, 1},
      {"\u212A K k\n", "k", {.whole_word = true}, 3},
      {"\u0130 i\n", "i", {.whole_word = true}, 2},
      {"word words sword word\n", "word", {.whole_word = true}, 4},
      {"aaa aa\n", "aa", {.whole_word = true}, 2},
      {"-a-a-b\n", "-a-", {.whole_word = true}, 1},
      {"\u00E9word word\n", "word", {.whole_word = true}, 2},
      {"\u00E9word\n", "word", {.whole_word = true}, 0},
      // Regex mode: Unicode word characters, digits and white space; whole words checked around each match.
      {"мир миры\n", "мир", {.whole_word = true, .use_regex = true}, 1},
      {"cafébar\n", "caf", {.whole_word = true, .use_regex = true}, 0},
      {"cafés\n", "café", {.whole_word = true, .use_regex = true}, 0},
      {"café!\n", "^\\w+!$", {.use_regex = true}, 1},
      {"٣\n", "^\\d$", {.use_regex = true}, 1},
      {"a\u00A0b\n", "a\\sb", {.use_regex = true}, 1},
  };
  for (const auto& c : cases) {
    auto hits = hits_of(c.content, query_of(c.query, c.options));
    // No hits and a count of 0 are treated alike, so the table can use 0 for files that are absent
    // from the result.
    EXPECT_EQ(hits ? hits->match_count : 0, c.match_count) << c.content << " / " << c.query;
  }
}

TEST_F(ContentSearchTest, LiteralTermsAreFoundAtEveryOffsetOfLongLines) {
  std::string content;
  // The term starts one column further right in each line, from 0 to 39, and odd lines mix the
  // case. That meets each alignment a block-wise scan could have within 40 bytes.
  for (std::size_t pad = 0; pad < 40; ++pad) {
    content += std::string(pad, 'x') + (pad % 2 ? "NeEdLe" : "needle") + std::string(40 - pad, 'y') + "\n";
  }
  // The five letters "needl" end the content without a line break; a scan that reads on past the
  // end or accepts a partial term would give a 41st match.
  content += std::string(50, 'n') + "needl";  // a partial occurrence at the very end
  auto hits = hits_of(content, query_of("needle"));
  ASSERT_TRUE(hits);
  EXPECT_EQ(hits->match_count, 40u);
  EXPECT_EQ(hits->kept_lines.size(), 40u);
  EXPECT_EQ(hits->kept_lines[7].line_number, 8u);

  auto whole = hits_of("one\nxneedle\n\nneedle.\nneedles needle", query_of("needle", {.whole_word = true}));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->match_count, 3u);
  EXPECT_EQ(whole->kept_lines, (std::vector<LineSnippet>{{4, "needle."}, {5, "needles needle"}}));
}

TEST_F(ContentSearchTest, NulBytesAreOrdinary) {
  // The length is passed explicitly, since construction from the bare literal would stop at the
  // NUL.
  auto hits = hits_of(std::string("a\0b needle\n", 11), query_of("needle"));
  ASSERT_TRUE(hits);
  EXPECT_EQ(hits->match_count, 1u);
}

TEST_F(ContentSearchTest, SnippetsAreTrimmedCutAndCapped) {
  // The four lines test trimming, a cut after 500 bytes, a cut that would fall inside a character,
  // and a line of blanks. The " $" alternative is there to match the last one.
  auto hits = hits_of("  indented line  \r\n" + std::string(600, 'k') + "\n" + std::string(499, 'k') + "é\n   \n",
                      query_of("k|line| $", {.use_regex = true}));
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->kept_lines.size(), 4u);
  // Trailing white space goes, the indentation stays.
  EXPECT_EQ(hits->kept_lines[0], (LineSnippet{1, "  indented line"}));
  EXPECT_EQ(hits->kept_lines[1].text, std::string(500, 'k') + "\u2026");
  // The two-byte é occupies bytes 500 and 501, so a cut at 500 would split it; the snippet ends
  // before it, at 499.
  EXPECT_EQ(hits->kept_lines[2].text, std::string(499, 'k') + "\u2026");
  // The line matched on its blanks and is kept, though nothing remains of it after trimming.
  EXPECT_EQ(hits->kept_lines[3], (LineSnippet{4, ""}));

  auto latin = hits_of("caf\xE9\n", query_of("caf"));
  ASSERT_TRUE(latin);
  // The invalid byte is replaced in the snippet, so the text handed on is valid UTF-8.
  EXPECT_EQ(latin->kept_lines[0].text, "caf\uFFFD");
}

TEST_F(ContentSearchTest, SnippetCapKeepsCountingEveryLine) {
  std::string content;
  for (int i = 0; i < 60; ++i) content += "match match\n";
  auto hits = hits_of(content, query_of("match"));
  ASSERT_TRUE(hits);
  // 60 lines with two matches each give 120, although just the first 50 lines are kept.
  EXPECT_EQ(hits->match_count, 120u);
  ASSERT_EQ(hits->kept_lines.size(), 50u);
  EXPECT_EQ(hits->kept_lines.back().line_number, 50u);
}

TEST_F(ContentSearchTest, TermsShareSnippetsAndKeepTheirOwnStatistics) {
  fs::path a = write("a.txt", "foo bar\nbar only\n");
  fs::path b = write("b.txt", "foo\n");
  fs::path none = write("c.txt", "nothing\n");
  auto hits = search({a, b, none}, query_of("foo bar foo"));
  ASSERT_TRUE(hits.ok());
  ASSERT_EQ(hits->size(), 2u);
  const FileContentHits& in_a = hits->at(a.string());
  EXPECT_EQ(in_a.kept_lines, (std::vector<LineSnippet>{{1, "foo bar"}, {2, "bar only"}}));
  // "foo" occurs once and is asked for twice, giving 2; "bar" occurs on two lines, giving 2. Their
  // sum is the match_count of 4.
  EXPECT_EQ(in_a.term_counts, (TermCounts{{"foo", 2}, {"bar", 2}}));
  EXPECT_EQ(in_a.match_count, 4u);
  // The repeated term counts twice in the file's counts but once per file in the document frequency.
  TermCounts frequencies{{"foo", 2}, {"bar", 1}};
  EXPECT_EQ(in_a.document_frequencies, frequencies);
  // The frequencies describe the whole search, so b.txt carries the one for "bar" without
  // containing it.
  EXPECT_EQ(hits->at(b.string()).document_frequencies, frequencies);
  EXPECT_EQ(hits->at(b.string()).term_counts, (TermCounts{{"foo", 2}}));
}

TEST_F(ContentSearchTest, AFileNamedTwiceIsOneDocument) {
  fs::path a = write("a.txt", "zebra\n");
  // The third path reaches the same file through a "." component, and the result is keyed by the
  // plain path. Counted separately, the three would raise the document frequency to 3.
  auto hits = search({a, a, tmp.path() / "." / "a.txt"}, query_of("zebra"));
  ASSERT_TRUE(hits.ok());
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ(hits->at(a.string()).document_frequencies, (TermCounts{{"zebra", 1}}));
  EXPECT_EQ(hits->at(a.string()).match_count, 1u);
}

TEST_F(ContentSearchTest, ByteOrderMarksDecideTheDecoding) {
  std::string utf16le("\xFF\xFE", 2);
  std::string bomless;
  // Each ASCII character becomes its own byte followed by a zero, which is UTF-16LE; only utf16le
  // starts with the mark.
  for (char c : std::string("hello world\n")) {
    utf16le += c;
    utf16le += '\0';
    bomless += c;
    bomless += '\0';
  }
  EXPECT_TRUE(hits_of(utf16le, query_of("world")));
  // Without the mark the zero bytes stay between the letters, so "world" is not found as a run.
  EXPECT_FALSE(hits_of(bomless, query_of("world")));

  // Big-endian input: "h", then the surrogate pair D83D DE00 for U+1F600, then a lone low
  // surrogate and a single leftover byte, which become one U+FFFD each. The length of 11 is needed
  // because of the embedded zeros.
  EXPECT_EQ(decode_by_byte_order_mark(std::string("\xFE\xFF\x00h\xD8\x3D\xDE\x00\xDC\x00!", 11)),
            "h\U0001F600\uFFFD\uFFFD");
  EXPECT_EQ(decode_by_byte_order_mark("\xEF\xBB\xBFx"), "x");
  // Text without a mark comes back unchanged, even where it is not valid UTF-8.
  EXPECT_EQ(decode_by_byte_order_mark("plain\xE9"), "plain\xE9");
}

TEST_F(ContentSearchTest, SizeLimitIsInclusive) {
  fs::path exact = write("exact.txt", "needle\n");
  // Growing the file pads it with zero bytes, so "needle" stays at the front and size alone
  // separates the two files.
  fs::resize_file(exact, MAX_CONTENT_FILE_BYTES);
  fs::path over = write("over.txt", "needle\n");
  fs::resize_file(over, MAX_CONTENT_FILE_BYTES + 1);
  auto hits = search({exact, over}, query_of("needle"));
  ASSERT_TRUE(hits.ok());
  EXPECT_EQ(hits->size(), 1u);
  EXPECT_TRUE(hits->contains(exact.string()));
}

TEST_F(ContentSearchTest, UnreadableFilesArePassedOverAndLinksFollowed) {
  fs::path target = write("target.txt", "needle\n");
  fs::path link = tmp.path() / "link.txt";
  fs::create_symlink(target, link);
  fs::path fifo = tmp.path() / "pipe";
  // A plain blocking open of a pipe for reading waits for a writer, and there is none here, so a
  // search that opened it that way would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto hits = search({tmp.path() / "missing.txt", fifo, tmp.path(), link}, query_of("needle"));
  ASSERT_TRUE(hits.ok());
  EXPECT_EQ(hits->size(), 1u);
  // The hit is filed under the link's path as it was passed in, not under the target's.
  EXPECT_TRUE(hits->contains(link.string()));
}

TEST_F(ContentSearchTest, FailuresEndTheWholeSearch) {
  fs::path file = write("a.txt", "(x)\n");
  // As a literal "(" would be found in this file; as a regex it does not compile. Only the start
  // of the message is compared, as the rest depends on the regex engine.
  auto bad_regex = search({file}, query_of("(", {.use_regex = true}));
  ASSERT_FALSE(bad_regex.ok());
  EXPECT_TRUE(bad_regex.error().message.starts_with("Invalid regex pattern: ")) << bad_regex.error().message;

  // A relative path is an error for the whole search, unlike a missing file, which is passed over.
  auto relative = search({"a.txt"}, query_of("x"));
  ASSERT_FALSE(relative.ok());
  EXPECT_EQ(relative.error().message, "Tracked file path must be absolute.");

  // Set last, since nothing in the test clears the flag again.
  cancel = true;
  auto cancelled = search({file}, query_of("x"));
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error().message, "Search cancelled.");
}

}  // namespace
}  // namespace tw::search
