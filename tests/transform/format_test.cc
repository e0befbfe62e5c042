/*
 * Checks the JSON and SQL formatters by exact output, along with the choice of line break that
 * their results follow. Inputs go through the shared run helpers, and most results are fed back
 * in, since formatting a formatted text must change nothing. The dialect cases compare token
 * sequences instead of layout, so they hold wherever the formatter puts its breaks. Cancellation
 * is tested with a flag already set before the run begins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "transform/catalogue.h"
#include "transform/formatters.h"
#include "transform/format_support.h"
#include "transform/run.h"

namespace tw::transform {
namespace {

using namespace testing;

// The last LF decides, by whether a CR stands directly before it: "a\r\nb\n" gives LF although its
// first break is CR LF. A CR alone is no line break, and without any break the answer is LF.
TEST(AutoLineBreak, FollowsTheLastLineBreak) {
  EXPECT_EQ(auto_line_break(""), "\n");
  EXPECT_EQ(auto_line_break("a"), "\n");
  EXPECT_EQ(auto_line_break("a\r\nb\n"), "\n");
  EXPECT_EQ(auto_line_break("a\nb\r\nc"), "\r\n");
  EXPECT_EQ(auto_line_break("\r"), "\n");
}

TEST(JsonFormat, LaysOutValuesAndKeepsCommentsAndTrailingCommas) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Two numbers of 60 digits make an array of 123 characters, too long for one line, so it is
  // broken up where [1, 2, "x"] is not. The digits must come back unchanged, which rules out
  // reading them into a numeric type.
  const std::string long_array = "[" + std::string(60, '1') + "," + std::string(60, '2') + "]";
  // Objects with members are always spread over lines, empty ones stay closed, and a short array
  // of plain values stays on one line. An array is also broken up when it holds an object, a
  // trailing comma or a line comment, as "[1, 2,]" and "[1 // after" show.
  const Case cases[] = {
      {R"({"a":1,"b":[1,2,"x"],"c":{},"d":[],"e":{"f":null}})",
       "{\n  \"a\": 1,\n  \"b\": [1, 2, \"x\"],\n  \"c\": {},\n  \"d\": [],\n  \"e\": {\n    \"f\": null\n  }\n}\n"},
      {"[[1],{\"a\":true}]", "[\n  [1],\n  {\n    \"a\": true\n  }\n]\n"},
      {"\"s\\\"\\\\\"", "\"s\\\"\\\\\"\n"},
      {long_array, "[\n  " + std::string(60, '1') + ",\n  " + std::string(60, '2') + "\n]\n"},
      // Comments keep their own line or stay behind the token they followed; trailing commas stay.
      {"// head\n{\"a\": 1, // one\n  /* two */ \"b\": [1, 2,],\n}\n",
       "// head\n{\n  \"a\": 1, // one\n  /* two */\n  \"b\": [\n    1,\n    2,\n  ],\n}\n"},
      {"{\"a\": /* c */ 1}", "{\n  \"a\": /* c */ 1\n}\n"},
      {"[1 // after\n]", "[\n  1 // after\n]\n"},
      {"{ // only\n}", "{ // only\n}\n"},
      {"/* a\n   b */ 1", "/* a\n   b */ 1\n"},
      {"1 // end", "1 // end\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output_of("json.format", c.in), c.out) << c.in;
    // A formatted text is a fixed point.
    EXPECT_EQ(describe(run("json.format", c.out)), "replace[" + c.out + "] JSON is already formatted. info") << c.out;
  }
}

TEST(JsonFormat, FollowsIndentationAndLineBreakKind) {
  const std::string in = "{\"a\":{\"b\":[{}]}}";
  const Json tabs = indent_params("tab", 4);
  // The innermost array is short but holds an object, so it is spread over lines while the empty
  // object stays "{}". Each level adds one tab.
  EXPECT_EQ(output_of("json.format", in, &tabs), "{\n\t\"a\": {\n\t\t\"b\": [\n\t\t\t{}\n\t\t]\n\t}\n}\n");
  const Json four = indent_params("spaces", 4);
  EXPECT_EQ(output_of("json.format", "{\"a\":1}", &four), "{\n    \"a\": 1\n}\n");
  // The same upper bound of 255 columns holds here: 300 is cut, not refused.
  const Json wide = indent_params("spaces", 300);
  EXPECT_EQ(output_of("json.format", "{\"a\":1}", &wide), "{\n" + std::string(255, ' ') + "\"a\": 1\n}\n");
  // CR LF in gives CR LF out, block comments included; no line break gives LF.
  EXPECT_EQ(output_of("json.format", "{\"a\":1, /* x\r\ny */\r\n\"b\":2}\r\n"),
            "{\r\n  \"a\": 1, /* x\r\ny */\r\n  \"b\": 2\r\n}\r\n");
  // The input mixes both kinds; its last break is LF, so the CR LF after the bracket becomes LF
  // too.
  EXPECT_EQ(output_of("json.format", "[\r\n{}\n]"), "[\n  {}\n]\n");
}

TEST(JsonFormat, MessagesAndFailures) {
  EXPECT_EQ(describe(run("json.format", "{\"a\":1}")), "replace[{\n  \"a\": 1\n}\n] Formatted JSON. success");
  // Columns count from 1: the brace is column 1 and the quote column 2.
  EXPECT_EQ(describe(run("json.format", "{'a':1}")),
            "fail Invalid JSON: Single-quoted strings are not allowed on line 1 column 2");
  // A comment alone is no document; at least one value is required.
  EXPECT_EQ(describe(run("json.format", " // x")), "fail Invalid JSON: document is empty.");
  // Set before the run starts, so even a trivial input must look at the flag.
  std::atomic<bool> cancelled{true};
  EXPECT_EQ(describe(run("json.format", "{}", nullptr, &cancelled)), "fail Transformation cancelled.");
}


TEST(SqlFormat, LaysOutClausesAndUpperCasesReservedWords) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The AND that belongs to BETWEEN stays on its line, while one that joins conditions starts a
  // new line. Parentheses around a subquery open an indented block, but a column list such as (a,
  // b) stays inline. Function and type names are raised as well (COUNT, INT), whereas a quoted
  // "select" and the name after the dot in t.order keep their case. A further statement follows
  // after a blank line.
  const Case cases[] = {
      {"select a, b from t where x = 1 and y between 2 and 3 or z is not null order by a desc limit 5",
       "SELECT\n  a,\n  b\nFROM\n  t\nWHERE\n  x = 1\n  AND y BETWEEN 2 AND 3\n  OR z IS NOT NULL\nORDER BY\n  a DESC\n"
       "LIMIT\n  5\n"},
      {"SELECT count(*) AS n, u.name FROM users u LEFT OUTER JOIN orders o ON o.uid = u.id GROUP BY u.name;select 1",
       "SELECT\n  COUNT(*) AS n,\n  u.name\nFROM\n  users u\n  LEFT OUTER JOIN orders o ON o.uid = u.id\n"
       "GROUP BY\n  u.name;\n\nSELECT\n  1\n"},
      {"insert into t (a, b) values (1, 'it''s'), (-2, :p);",
       "INSERT INTO\n  t (a, b)\nVALUES\n  (1, 'it''s'),\n  (-2, :p);\n"},
      {"select * from t where id in (select id from u where v > 0) -- trailing\n-- own line\nand w = 1;",
       "SELECT\n  *\nFROM\n  t\nWHERE\n  id IN (\n    SELECT\n      id\n    FROM\n      u\n    WHERE\n      v > 0\n  ) -- trailing\n"
       "  -- own line\n  AND w = 1;\n"},
      {"update t set a = case when b > 1 then 'x' else 'y' end where c::int = 3",
       "UPDATE\n  t\nSET\n  a = CASE\n    WHEN b > 1 THEN 'x'\n    ELSE 'y'\n  END\nWHERE\n  c::INT = 3\n"},
      {"with x as (select 1) select \"select\", t.order from x union all select 2",
       "WITH\n  x AS (\n    SELECT\n      1\n  )\nSELECT\n  \"select\",\n  t.order\nFROM\n  x\nUNION ALL\nSELECT\n  2\n"},
      // Anything goes: unbalanced parentheses and open quotes pass through.
      {")) select ((1 'open\n", "))\nSELECT\n  ((1 'open\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output_of("sql.format", c.in), c.out) << c.in;
    EXPECT_EQ(describe(run("sql.format", c.out)), "replace[" + c.out + "] SQL is already formatted. info") << c.out;
  }
}

// True when `text` is exactly `tokens` in order with white space around and between them, words compared
// without case.
bool holds_tokens(std::string_view text, const std::vector<std::string_view>& tokens) {
  // The view was passed by value, so cutting its front consumes only the local copy.
  auto skip_space = [&] {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  };
  for (std::string_view token : tokens) {
    skip_space();
    // Guards the indexing below: a token longer than the remaining text cannot match.
    if (text.size() < token.size()) return false;
    // Case is ignored only for a token that starts with a letter and holds no quoting character.
    // So "select" matches SELECT and "go 3" matches GO 3, but E'it\'s' and [first name] must match
    // byte for byte.
    const bool word = std::isalpha(static_cast<unsigned char>(token.front())) &&
                      token.find_first_of("'\"`[$") == std::string_view::npos;
    for (std::size_t i = 0; i < token.size(); ++i) {
      const auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(token[i]);
      if (word ? std::toupper(a) != std::toupper(b) : a != b) return false;
    }
    text.remove_prefix(token.size());
  }
  // Anything left after the last token is a mismatch, so text the formatter added or repeated is
  // caught as well as text it lost.
  skip_space();
  return text.empty();
}

// Quoted names, prefixed and dollar-quoted strings and the client's commands are single tokens: the layout
// may move them, never split or change them.
TEST(SqlFormat, KeepsEveryTokenOfTheCommonDialects) {
  struct Case {
    std::string_view in;
    std::vector<std::string_view> tokens;
  };
  const Case cases[] = {
      {"select [first name], [a]]b] from [dbo].[t]\nGO\nselect 2\ngo 3\n",
       {"select", "[first name]", ",", "[a]]b]", "from", "[dbo]", ".", "[t]", "GO", "select", "2", "go 3"}},
      {"select \"first name\", \"a\"\"b\" from \"T\"", {"select", "\"first name\"", ",", "\"a\"\"b\"", "from", "\"T\""}},
      {"select `first name`, `a``b` from t", {"select", "`first name`", ",", "`a``b`", "from", "t"}},
      {"select U&'d\\0061t', U&\"d\\0061t\", E'it\\'s a\\\\', N'x y', X'0F', B'01', e'\\n'",
       {"select", "U&'d\\0061t'", ",", "U&\"d\\0061t\"", ",", "E'it\\'s a\\\\'", ",", "N'x y'", ",", "X'0F'", ",",
        "B'01'", ",", "e'\\n'"}},
      {"select $$a -- b$$, $fn1$ it's $$ $fn1$, $1 from t", {"select", "$$a -- b$$", ",", "$fn1$ it's $$ $fn1$", ",", "$1", "from", "t"}},
      {"delimiter //\ncreate procedure p() begin select 1; end //\ndelimiter ;\nselect 2;",
       {"delimiter //", "create", "procedure", "p", "(", ")", "begin", "select", "1", ";", "end", "//", "delimiter ;",
        "select", "2", ";"}},
      {"DELIMITER $$\n-- a note\nDELIMITER $$\nCREATE FUNCTION f() RETURNS INT RETURN 1$$\nDELIMITER ;",
       {"DELIMITER $$", "-- a note", "DELIMITER $$", "CREATE", "FUNCTION", "f", "(", ")", "RETURNS", "INT", "RETURN", "1",
        "$$", "DELIMITER ;"}},
      // Without a statement start or alone on its line they are words like any other.
      {"select delimiter, go from t where go = 1", {"select", "delimiter", ",", "go", "from", "t", "where", "go", "=", "1"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(holds_tokens(c.in, c.tokens)) << c.in;
    const std::string out = output_of("sql.format", std::string(c.in));
    EXPECT_TRUE(holds_tokens(out, c.tokens)) << c.in << "\ngives\n" << out;
    EXPECT_EQ(output_of("sql.format", out), out) << out;
  }
}

TEST(SqlFormat, FinishingStepsAndSettings) {
  EXPECT_EQ(describe(run("sql.format", "select 1")), "replace[SELECT\n  1\n] Formatted SQL. success");
  // Empty input becomes a single line break, which differs from the input and so counts as
  // formatted.
  EXPECT_EQ(describe(run("sql.format", "")), "replace[\n] Formatted SQL. success");
  // CR LF in gives CR LF everywhere, kept whole (no stray carriage returns).
  EXPECT_EQ(output_of("sql.format", "select a,\r\nb from t\r\n"), "SELECT\r\n  a,\r\n  b\r\nFROM\r\n  t\r\n");
  // The conversion reaches into string literals: the last break of the input is LF, so the CR LF
  // between the quotes becomes LF.
  EXPECT_EQ(output_of("sql.format", "select '\r\n' from t\n"), "SELECT\n  '\n'\nFROM\n  t\n");
  const Json tabs = indent_params("tab", 4);
  // The parenthesis itself takes one tab, the clauses inside it two and their items three; the
  // closing one returns to the depth of the opening.
  EXPECT_EQ(output_of("sql.format", "select a from (select b from c) d", &tabs),
            "SELECT\n\ta\nFROM\n\t(\n\t\tSELECT\n\t\t\tb\n\t\tFROM\n\t\t\tc\n\t) d\n");
  const Json four = indent_params("spaces", 4);
  EXPECT_EQ(output_of("sql.format", "select a", &four), "SELECT\n    a\n");
  std::atomic<bool> cancelled{true};
  EXPECT_EQ(describe(run("sql.format", "select 1", nullptr, &cancelled)), "fail Transformation cancelled.");
}

}  // namespace
}  // namespace tw::transform
