/*
 * Checks how CSV text becomes a session: which delimiter is chosen, how records and fields are
 * split, when progress is reported and how a cancel flag ends the work. Most tests parse a text
 * and compare the resulting table cell for cell through its JSON dump. The last one works on the
 * row container alone, with rows long enough to need wide offsets and enough replaced data to call
 * for compaction.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "csv/parser.h"
#include "csv/table_dump.h"

namespace tw::csv {
namespace {

using ::testing::ElementsAre;
using testing::dump_table;

// Collects the row counts reported during the parse when a list is given. A failed parse is
// recorded and replaced by an empty session, so the caller's checks fail in the ordinary way and
// the run goes on.
std::shared_ptr<CsvSession> parse(const std::string& text, std::vector<uint64_t>* progress = nullptr) {
  std::atomic<bool> cancel{false};
  auto parsed = parse_csv_session(text, cancel, [&](uint64_t n) {
    if (progress) progress->push_back(n);
  });
  EXPECT_TRUE(parsed.ok());
  return parsed.ok() ? parsed.value() : std::make_shared<CsvSession>();
}

TEST(CsvDelimiterDetection, CountsOutsideQuotesAndGivesTiesToTheLaterCandidate) {
  struct Case {
    const char* line;
    char expected;
  };
  // The candidate with the highest count wins, as with two tildes against one colon. On a tie the
  // order of the candidates decides and not the place in the line: "a,b;c" and "a;b,c" both give
  // the semicolon. The two semicolons in "\"a;b;c\",d" stand inside quotes and do not count, so
  // the single comma wins. Without any candidate the answer is a comma.
  const Case cases[] = {
      {"a;b;c", ';'},        {"name\tage", '\t'},     {"\"x,y\";z", ';'},   {"a,b\tc", '\t'},
      {"a,b;c", ';'},        {"a;b,c", ';'},          {"value", ','},       {"", ','},
      {"a|b|c,d", '|'},      {"a:b~c~d", '~'},        {"a,b,c;d", ','},     {"\"a;b;c\",d", ','},
      {"a\"b,c\"d;e", ';'},  {"k|v|w:x:y", ':'},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_delimiter_outside_quotes(c.line), c.expected) << c.line;
}

TEST(CsvParse, SplitsRecordsAndFieldsByTheReaderRules) {
  struct Case {
    const char* name;
    std::string text;
    char delimiter;
    const char* table;
  };
  // A quote opens a quoted field only at the field's start; elsewhere it is an ordinary character.
  // Inside quotes line breaks and delimiters are content, so an unclosed quote takes in all the
  // following records. Blank records are dropped before the header is chosen: after ",,\n  ,\t\n"
  // the header is still "a,b".
  const Case cases[] = {
      {"semicolons", "a;b;c\n1;2;3", ';', R"({"headers":["a","b","c"],"rows":[["1","2","3"]]})"},
      {"quoted delimiter in the first line", "\"x,y\";z\n1;2", ';', R"({"headers":["x,y","z"],"rows":[["1","2"]]})"},
      {"no candidate", "value\n1\n2", ',', R"({"headers":["value"],"rows":[["1"],["2"]]})"},
      {"ragged rows kept as read", "a,b,c\n1\n1,2,3,4", ',',
       R"({"headers":["a","b","c"],"rows":[["1"],["1","2","3","4"]]})"},
      {"doubled quotes and line breaks inside quotes", "a,b\n\"say \"\"hi\"\"\",\"two\nlines\"", ',',
       R"({"headers":["a","b"],"rows":[["say \"hi\"","two\nlines"]]})"},
      {"empty quoted field and trailing empty field", "a,b,c\n\"\",x,", ',',
       R"({"headers":["a","b","c"],"rows":[["","x",""]]})"},
      {"text after a closing quote joins the field", "a,b\n\"ab\"cd,e", ',', R"({"headers":["a","b"],"rows":[["abcd","e"]]})"},
      {"a quote inside an unquoted field is literal", "a,b\nx\"y,z", ',', R"({"headers":["a","b"],"rows":[["x\"y","z"]]})"},
      {"an unclosed quote runs to the end", "a,b\n1,\"open\n2,3", ',', R"({"headers":["a","b"],"rows":[["1","open\n2,3"]]})"},
      {"CR, LF and CR LF all end records", "a,b\r1,2\r\n3,4\n5,6", ',',
       R"({"headers":["a","b"],"rows":[["1","2"],["3","4"],["5","6"]]})"},
      {"blank records skipped wherever they stand", ",,\n  ,\t\na,b\n,\n1,2\n , \n3,4", ',',
       R"({"headers":["a","b"],"rows":[["1","2"],["3","4"]]})"},
      {"Unicode white space counts as blank", "a,b\n\u00a0,\u3000\n1,2", ',', R"({"headers":["a","b"],"rows":[["1","2"]]})"},
      // Only whole blank lines are trimmed: the first header keeps its spaces, the last row its empty cell.
      {"blank lines at both ends", "\n\n  a,b\n1,2\n\n", ',', R"({"headers":["  a","b"],"rows":[["1","2"]]})"},
      {"tab-separated last row ending in a tab", "a\tb\n1\t", '\t', R"({"headers":["a","b"],"rows":[["1",""]]})"},
      {"white space on the last line's end stays", "a,b\n1,2  \n \t\n", ',', R"({"headers":["a","b"],"rows":[["1","2  "]]})"},
      {"header only", "a,b,c\n", ',', R"({"headers":["a","b","c"],"rows":[]})"},
      {"empty text", "", ',', R"({"headers":[],"rows":[]})"},
      {"white space only", " \n\t\r\n  ", ',', R"({"headers":[],"rows":[]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = parse(c.text);
    EXPECT_EQ(dump_table(*s), c.table);
    EXPECT_EQ(s->delimiter, c.delimiter);
    EXPECT_TRUE(s->errors.empty());
    EXPECT_EQ(s->version, 1u);
    // The cache counts as current from the start, so its version must equal the session's. The
    // text in it keeps its original line breaks and blank lines, which the parsed cells no longer
    // hold.
    EXPECT_EQ(s->cached_text_version, 1u);
    EXPECT_EQ(s->cached_text, c.text) << "the session starts with the text exactly as received";
  }
  // An empty table takes a different road from a filled one, so the flag is checked for it
  // separately.
  EXPECT_TRUE(parse("")->live_mirror_enabled);
  EXPECT_TRUE(parse("  \n ")->live_mirror_enabled);
}

// The ids run from 0 to n - 1 after one header line, so the last row can be checked by its id.
std::string numbered_rows(size_t n) {
  std::string text = "id,name\n";
  for (size_t i = 0; i < n; ++i) text += std::to_string(i) + ",row\n";
  return text;
}

TEST(CsvParse, LiveMirroringStopsAboveOneHundredThousandRowsAndProgressComesEveryFiftyThousand) {
  std::vector<uint64_t> progress;
  // The limit itself still mirrors; 100,001 rows, tested below, is the first count that does not.
  auto at_limit = parse(numbered_rows(100'000), &progress);
  EXPECT_EQ(at_limit->rows.size(), 100'000u);
  EXPECT_TRUE(at_limit->live_mirror_enabled);
  EXPECT_THAT(progress, ElementsAre(50'000u, 100'000u));

  progress.clear();
  auto over = parse(numbered_rows(120'000), &progress);
  EXPECT_EQ(over->rows.size(), 120'000u);
  EXPECT_FALSE(over->live_mirror_enabled);
  // The remaining 20,000 rows bring no report of their own: progress comes at full steps and not
  // at the end.
  EXPECT_THAT(progress, ElementsAre(50'000u, 100'000u));
  EXPECT_FALSE(parse(numbered_rows(100'001))->live_mirror_enabled);
  // The last id shows that rows beyond the mirroring limit are still read in full.
  EXPECT_EQ(over->rows[119'999][0], "119999");
}

TEST(CsvParse, ASetCancelFlagStopsBeforeTheFirstRecordAndAtTheNextRecord) {
  std::atomic<bool> cancel{true};
  // The flag is already set, so even a text of two short records must fail and not finish first.
  auto before = parse_csv_session("a\n1", cancel, nullptr);
  ASSERT_FALSE(before.ok());
  EXPECT_EQ(before.error().message, "CSV parsing cancelled.");

  cancel = false;
  // The callback sets the flag from inside the parse, at the first report after 50,000 rows. The
  // parser has to read the flag again between records to notice it, with 70,000 rows still to
  // come.
  auto midway = parse_csv_session(numbered_rows(120'000), cancel, [&](uint64_t) { cancel = true; });
  ASSERT_FALSE(midway.ok());
  EXPECT_EQ(midway.error().message, "CSV parsing cancelled.");
}

TEST(CsvRows, KeepsLongAndShortRowsAndSurvivesCompaction) {
  CsvRows rows;
  const std::string big(70'000, 'x');  // past the two-byte offsets
  rows.push_back(CsvRow{"a", "", "b"});
  rows.push_back(CsvRow{big, "tail"});
  rows.push_back(CsvRow{});
  // Each pass replaces row 1 and leaves the old 70,000 bytes behind. When the storage is compacted
  // the rows on both sides must keep their content, so rows 0 and 2 are checked as well.
  for (int i = 0; i < 400; ++i) rows.assign(1, CsvRow{big + std::to_string(i), "tail"});  // ~28 MB of garbage
  EXPECT_EQ(rows[0].to_row(), (CsvRow{"a", "", "b"}));
  EXPECT_EQ(rows[1].to_row(), (CsvRow{big + "399", "tail"}));
  EXPECT_EQ(rows[2].size(), 0u);
  // The long row moves to index 0 and the two new rows go in behind it, before the empty row: two,
  // one, two and no cells.
  rows.erase(0, 1);
  rows.insert(1, std::vector<CsvRow>{{"x"}, {"y", "z"}});
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1][0], "x");
  EXPECT_EQ(rows[2][1], "z");
  EXPECT_EQ(rows.total_cells(), 2u + 1u + 2u);
}

}  // namespace
}  // namespace tw::csv
