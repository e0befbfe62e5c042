/*
 * Checks the conversion between CSV and JSON in both directions, mostly by running a body by its
 * id and comparing a one-line description of the outcome. Delimiter detection is called directly,
 * while edge cases, error texts and the size refusal go through the bodies. The last test chains
 * the parts: the CSV written from JSON is read back record by record and then converted to JSON,
 * with progress checked on both runs.
 */
#include <gtest/gtest.h>

#include "outcome_text.h"
#include "transform/csv_codec.h"

namespace tw::transform {
namespace {

// These tails follow the closing bracket of "replace[...]": the message, then the level. Outcomes
// with another message, or a failure, spell out their whole line instead.
const std::string kToJson = " Converted CSV to JSON. success";
const std::string kToCsv = " Converted JSON to CSV. success";

// The candidate seen most often in the line wins. "a,b;c;d" has two semicolons against one comma
// and gives a semicolon; in "a;b,c" the counts are equal and the semicolon is preferred. A line
// with no candidate, or an empty one, falls back to the comma.
TEST(CsvJson, DelimiterDetectionCountsQuotedCandidatesToo) {
  struct Case {
    std::string_view line;
    char expected;
  };
  // In the row with quotes, the two commas inside them outvote the one semicolon outside, so
  // quoting has no influence on the count.
  const Case cases[] = {{"name;age", ';'}, {"a,b;c;d", ';'},  {"a;b,c", ';'},     {"a|b,c|d", '|'},
                        {"plain", ','},    {"\"a,b,c\";d", ','}, {"a\tb:c~d~e", '~'}, {"", ','}};
  for (const Case& c : cases) EXPECT_EQ(detect_delimiter_counting_quoted(c.line), c.expected) << c.line;
}

// Going to JSON, a short record leaves out the missing keys, surplus cells are dropped, a column
// with an empty header is skipped and repeated headers give repeated keys. Unquoted values lose
// their outer spaces while header names keep theirs.
TEST(CsvJson, BothDirectionsOnTheirEdgeCases) {
  // Going to CSV, columns follow the order in which keys first appear, and a missing key and a
  // null both become an empty cell. Nested values are written as compact JSON and quoted where
  // needed. A record made of one empty cell is written as "", since a blank line would be skipped
  // on reading.
  testing::check_cases({
      {"csv.to-json", "name;age\nAnn;30", "replace[[\n  {\n    \"name\": \"Ann\",\n    \"age\": \"30\"\n  }\n]]" + kToJson},
      {"csv.to-json", "a,b\r\n1\r\n1,2,3\r\n", "replace[[\n  {\n    \"a\": \"1\"\n  },\n  {\n    \"a\": \"1\",\n    \"b\": \"2\"\n  }\n]]" + kToJson},
      {"csv.to-json", "a,,c\nx,y,z", "replace[[\n  {\n    \"a\": \"x\",\n    \"c\": \"z\"\n  }\n]]" + kToJson},
      {"csv.to-json", "a,a\n1,2", "replace[[\n  {\n    \"a\": \"1\",\n    \"a\": \"2\"\n  }\n]]" + kToJson},
      {"csv.to-json", "k, h \n  z  ,\"x, y\"", "replace[[\n  {\n    \"k\": \"z\",\n    \" h \": \"x, y\"\n  }\n]]" + kToJson},
      {"csv.to-json", "q\n\"say \"\"hi\"\"\nnext\"", "replace[[\n  {\n    \"q\": \"say \\\"hi\\\"\\nnext\"\n  }\n]]" + kToJson},
      {"csv.to-json", "\"a,b,c\";d\n1,2", "replace[[\n  {\n    \"a,b,c;d\": \"1\"\n  }\n]]" + kToJson},
      {"csv.to-json", "\xC3\xA9t\xC3\xA9|\xE2\x82\xAC\nd\xC3\xA9j\xC3\xA0|5", "replace[[\n  {\n    \"\xC3\xA9t\xC3\xA9\": \"d\xC3\xA9j\xC3\xA0\",\n    \"\xE2\x82\xAC\": \"5\"\n  }\n]]" + kToJson},
      // Only whole blank lines are dropped at the ends: an index column's empty header and empty last cells stay.
      {"csv.to-json", "\n \n\tname\tage\n1\tAnn\t30\n\n", "replace[[\n  {\n    \"name\": \"Ann\",\n    \"age\": \"30\"\n  }\n]]" + kToJson},
      {"csv.to-json", "a\tb\tc\n1\t\t\n", "replace[[\n  {\n    \"a\": \"1\",\n    \"b\": \"\",\n    \"c\": \"\"\n  }\n]]" + kToJson},
      {"csv.to-json", "a\n\n\n1\n", "replace[[\n  {\n    \"a\": \"1\"\n  }\n]]" + kToJson},
      {"csv.to-json", "a,b\n,", "replace[[\n  {\n    \"a\": \"\",\n    \"b\": \"\"\n  }\n]]" + kToJson},
      {"csv.to-json", ",\n1,2", "replace[[\n  {}\n]]" + kToJson},
      {"csv.to-json", "", "replace[[]]" + kToJson},
      {"csv.to-json", " \r\n\t", "replace[[]]" + kToJson},
      {"csv.to-json", "a,b", "replace[[]]" + kToJson},
      {"csv.to-json", "[]", "replace[[]] CSV is already valid JSON. info"},
      {"json.to-csv", R"([{"a":1,"b":"x"},{"b":"y,z","c":null}])", "replace[a,b,c\n1,x,\n,\"y,z\",\n]" + kToCsv},
      {"json.to-csv", R"([{"a":[1,2],"b":{"c":true}}])", "replace[a,b\n\"[1,2]\",\"{\"\"c\"\":true}\"\n]" + kToCsv},
      {"json.to-csv", "[{\"n\":1e2,\"t\":false,\"s\":\"line\\r\\nbreak\"}]", "replace[n,t,s\n100.0,false,\"line\r\nbreak\"\n]" + kToCsv},
      {"json.to-csv", "\r\n[{\"\xC3\xA9\":\"\xE2\x82\xAC\"}]\r\n", "replace[\xC3\xA9\n\xE2\x82\xAC\n]" + kToCsv},
      {"json.to-csv", "[]", "replace[]" + kToCsv},
      {"json.to-csv", "[{}]", "replace[\"\"\n\"\"\n]" + kToCsv},
      {"json.to-csv", "[{\"a\":\"\"}]", "replace[a\n\"\"\n]" + kToCsv},
      {"json.to-csv", "a\n1\n", "fail Invalid JSON: expected value at line 1 column 1"},
      {"json.to-csv", "", "fail Invalid JSON: EOF while parsing a value at line 1 column 1"},
      {"json.to-csv", "[{\"a\":1},]", "fail Invalid JSON: expected value at line 1 column 10"},
      {"json.to-csv", R"({"a":1})", "fail JSON to CSV requires a top-level JSON array (e.g. [{...}, {...}])."},
      {"json.to-csv", "[1]", "fail JSON to CSV requires an array of objects (e.g. [{...}, {...}])."},
      {"json.to-csv", R"([{"a":1},2])", "fail JSON to CSV requires an array of objects (e.g. [{...}, {...}])."},
  });
}

// Many objects with keys of their own make a table whose cell count is the square of the element count:
// refused with a message before anything is reserved or written.
TEST(CsvJson, ATableBeyondTheOutputLimitIsRefused) {
  // Each of the 40,000 objects brings a key of its own, and the header adds one record: 40,001
  // times 40,000 is 1,600,040,000 cells. Even empty cells need a separator or line end each, which
  // already passes the 1,073,741,824 bytes of 1 GiB.
  std::string text = "[";
  for (int i = 0; i < 40000; ++i) text += (i ? ",{\"k" : "{\"k") + std::to_string(i) + "\":1}";
  text += "]";
  EXPECT_EQ(testing::describe(testing::run("json.to-csv", text)),
            "fail CSV write error: a table of 40001 records and 40000 columns exceeds the 1 GiB output limit");
}

TEST(CsvJson, WriterOutputReadsBackAndProgressCountsRecords) {
  std::string text = "[";
  // The value holds a comma, quotes and a line feed, so the writer has to quote the cell and
  // double its quotes, and the reader has to undo both.
  for (int i = 0; i < 3000; ++i) text += std::string(i ? "," : "") + "{\"id\":" + std::to_string(i) + ",\"v\":\"a,\\\"b\\\"\\nc\"}";
  text += "]";
  std::vector<std::pair<uint32_t, uint32_t>> progress;
  auto csv = testing::run("json.to-csv", text, nullptr, nullptr, &progress);
  ASSERT_TRUE(std::holds_alternative<ReplaceText>(csv));
  EXPECT_EQ(progress.size(), 6u);  // every 500 elements
  // The count is taken at the start of a group of 500, so the last report says 2500 and the full
  // 3000 is never reported.
  EXPECT_EQ(progress.back(), (std::pair<uint32_t, uint32_t>{2500, 3000}));

  text::LenientCsvReader reader(std::get<ReplaceText>(csv).output, ',');
  std::vector<std::string_view> fields;
  ASSERT_TRUE(reader.next(fields));
  EXPECT_EQ(fields, (std::vector<std::string_view>{"id", "v"}));
  for (int i = 0; i < 3000; ++i) {
    ASSERT_TRUE(reader.next(fields));
    const std::string id = std::to_string(i);
    ASSERT_EQ(fields, (std::vector<std::string_view>{id, "a,\"b\"\nc"}));
  }
  // The line end after the last record must not read as one more, empty record.
  EXPECT_FALSE(reader.next(fields));

  // Emptied so that the checks below see only the reports of the second run.
  progress.clear();
  auto json = testing::run("csv.to-json", std::get<ReplaceText>(csv).output, nullptr, nullptr, &progress);
  ASSERT_TRUE(std::holds_alternative<ReplaceText>(json));
  // Considered at records 0, 500, ... 2500 with the bytes read so far; the first is less than a percent in.
  EXPECT_EQ(progress.size(), 5u);
  EXPECT_EQ(progress.back().second, std::get<ReplaceText>(csv).output.size() - 1);  // trimmed
}

}  // namespace
}  // namespace tw::transform
