#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tw::csv
