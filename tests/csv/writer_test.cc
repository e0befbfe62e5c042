/*
 * Checks the two outputs that leave the table as text: the CSV itself, and the smallest
 * description of how one text becomes another in the editor. The first is compared with literal
 * text. The second is applied to the editor's form of the old text and must give the editor's form
 * of the new one, so the tests fix the result and, apart from two examples, not the exact offsets.
 */
#include <gtest/gtest.h>

#include "csv/table_dump.h"
#include "csv/writer.h"

namespace tw::csv {
namespace {

TEST(CsvWriter, QuotesOnlyWhatNeedsItAndWritesEveryRowWithItsOwnFields) {
  struct Case {
    const char* name;
    std::vector<std::string> headers;
    std::vector<CsvRow> rows;
    char delimiter;
    const char* text;
  };
  // A field is quoted when it holds the delimiter, a quote, a CR or an LF; spaces and empty cells
  // stay bare. The exception is a row that would otherwise be an empty line: it is written as two
  // quotes, whether it has no cell or one empty cell. Rows are neither padded nor cut to the
  // header's width.
  const Case cases[] = {
      {"plain", {"a", "b"}, {{"1", "2"}, {"3", "4"}}, ',', "a,b\n1,2\n3,4"},
      {"delimiter inside a cell", {"h"}, {{"x,y"}}, ',', "h\n\"x,y\""},
      {"comma under semicolons stays bare", {"h"}, {{"x,y"}}, ';', "h\nx,y"},
      {"quotes doubled", {"h"}, {{"say \"hi\""}}, ',', "h\n\"say \"\"hi\"\"\""},
      {"line breaks quoted", {"h"}, {{"a\nb"}, {"c\rd"}}, ',', "h\n\"a\nb\"\n\"c\rd\""},
      {"spaces, empty cells and numbers bare", {"a", "b", "c"}, {{" x ", "", "1.5"}}, ',', "a,b,c\n x ,,1.5"},
      {"a row of two empty cells is the delimiter alone", {"a", "b"}, {{"", ""}}, ',', "a,b\n,"},
      {"an empty row and a row of one empty cell", {"a"}, {{}, {""}, {"z"}}, ',', "a\n\"\"\n\"\"\nz"},
      {"a table without headers", {}, {{"1"}}, ',', "\"\"\n1"},
      {"nothing at all", {}, {}, ',', "\"\""},
      {"short and long rows", {"a", "b", "c"}, {{"1", "2"}, {"1", "2", "3", "4"}}, ',', "a,b,c\n1,2\n1,2,3,4"},
      {"tab: tabs quoted, commas not", {"a\tb", "c,d"}, {{"x", "y"}}, '\t', "\"a\tb\"\tc,d\nx\ty"},
  };
  for (const Case& c : cases) {
    CsvRows rows;
    for (const CsvRow& r : c.rows) rows.push_back(r);
    EXPECT_EQ(write_csv_text(c.headers, rows, c.delimiter), c.text) << c.name;
  }
}

// The change between two texts, applied at its offsets to the editor's form of the first, gives the
// editor's form of the second, whatever characters meet at its ends.
TEST(CsvEditorChange, AppliedToTheEditorsTextGivesTheNewText) {
  struct Case {
    const char* name;
    std::string before, after;
  };
  // Several pairs differ in the middle of a character: é and è share their first UTF-8 byte, and
  // the two faces share three of four. A comparison byte by byte must step back to the character's
  // start, or the inserted text would be broken. The CR and LF pairs do the same to line breaks:
  // "a\r\nb" and "a\rb" are different bytes but the same text in the editor.
  const Case cases[] = {
      {"equal texts", "a,b\n1,2", "a,b\n1,2"},
      {"from nothing", "", "a,b\n1,2"},
      {"to nothing", "a,b\n1,2", ""},
      {"one cell", "a,b\n1,2\n3,4", "a,b\n1,x\n3,4"},
      {"after two-byte and three-byte characters", "é,€\nü,2", "é,€\nü,3"},
      {"after astral characters", "😀,𝄞\n1,2", "😀,𝄞\n1,x"},
      {"characters sharing their first bytes", "é\nx", "è\nx"},
      {"astral characters sharing three bytes", "a😀b", "a😁b"},
      {"an astral character for a BMP one", "a€b", "a😀b"},
      {"CRLF text rewritten with LF", "a,b\r\n1,2\r\n", "a,b\n1,x\n"},
      {"CRLF before the change", "a\r\nb,1\r\nc", "a\r\nb,2\r\nc"},
      {"CR LF split by the common start", "a\r\nb", "a\rb"},
      {"LF after a kept CR", "a\rb", "a\r\nb"},
      {"an inserted CR before a kept LF", "a\nb", "a\r\nb"},
      {"a removed CR before a kept LF", "x\r\ny", "xz\ny"},
      {"lone CRs", "a\rb\rc", "a\rB\rc"},
      {"final line break kept", "a\n1\n", "a\nx\n"},
      {"final line break dropped", "a\n1\n", "a\n1"},
      {"final line break added", "a\n1", "a\n1\n"},
      {"final CRLF dropped", "a\r\n1\r\n", "a\r\n1"},
      {"repeated rows", "h\nx\nx\nx\nx", "h\nx\nx\nx"},
      {"a row moved", "h\n1\n2\n3", "h\n2\n1\n3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The function receives the raw texts, yet its offsets must count in the editor's form, where
    // line breaks are already single.
    const TextChange change = editor_change(c.before, c.after);
    const Json json{{"from", change.from}, {"to", change.to}, {"insert", change.insert}};
    EXPECT_EQ(testing::apply_mirror_change(testing::editor_form(c.before), json), testing::editor_form(c.after));
  }
  // Offsets count UTF-16 units, and a CR LF as one.
  const TextChange astral = editor_change("😀\r\né,1", "😀\r\né,2");
  // The face takes two units, the line break one, é one and the comma one, so the digit stands at
  // 5.
  EXPECT_EQ(astral.from, 5u);
  EXPECT_EQ(astral.to, 6u);
  EXPECT_EQ(astral.insert, "2");
  // The first three units are common, so the change is a plain removal of the line break and the
  // c, from 3 to 5.
  const TextChange tail = editor_change("a\nb\nc", "a\nb");
  EXPECT_EQ(tail.from, 3u);
  EXPECT_EQ(tail.to, 5u);
  EXPECT_EQ(tail.insert, "");
}

}  // namespace
}  // namespace tw::csv
