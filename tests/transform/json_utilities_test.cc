/*
 * Checks the strict JSON reader, the two writers and the JSON utility bodies built on JSON text.
 * The first tests call the reader and writers directly, and the later ones run transformations by
 * id and compare their described outcome. Two readings show up side by side: minify and validate
 * accept comments or trailing commas, while sorting and array-to-lines use the strict one. The
 * last test covers progress reports and cancellation, and its list of ids reaches beyond JSON to
 * query strings, tokens, CSV and YAML.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "outcome_text.h"
#include "transform/json_bodies.h"
#include "transform/json_value.h"

namespace tw::transform {
namespace {

using testing::check_cases;
using testing::describe;
using testing::run;

// Returns either the compact text or the error with a prefix, so that one table can hold good and
// bad inputs alike.
std::string compact_or_error(std::string_view text) {
  auto read = read_strict_json(text);
  if (auto* e = std::get_if<std::string>(&read)) return "error: " + *e;
  return write_json_compact(std::get<JsonValue>(read));
}

TEST(StrictJson, ReadsRfc8259AndRespellsNumbers) {
  // The deepest nesting accepted is 127 levels. With 128 brackets the error points at column 128,
  // the bracket that opens the level too many.
  const std::string deep_ok = std::string(127, '[') + std::string(127, ']');
  const std::string too_deep = std::string(128, '[') + std::string(128, ']');
  struct Case {
    std::string text;
    std::string expected;
  };
  // Integers keep their digits while they fit 64 bits: 18446744073709551615 is unchanged, and one
  // more turns into a floating-point 1.8446744073709552e19. "-0" also becomes floating-point,
  // which keeps its sign. Underflow gives 0.0 but overflow is an error. Columns count characters,
  // not bytes: in the row with the accented key and no colon, the two-byte letter counts once and
  // the 1 stands at column 6. At the end of input the column is one past the last character, as in
  // "[1, 2" with column 6.
  const Case cases[] = {
      // number spelling: shortest round trip, plain with ".0" in [1e-5, 1e16), exponents outside
      {"1e2", "100.0"},
      {"1.50", "1.5"},
      {"0.0", "0.0"},
      {"1.0", "1.0"},
      {"0.00001", "0.00001"},
      {"0.000001", "1e-6"},
      {"1234000000000000.0", "1234000000000000.0"},
      {"1e16", "1e16"},
      {"1.5e100", "1.5e100"},
      {"-2.5E-7", "-2.5e-7"},
      {"123.456e-7", "0.0000123456"},
      {"0.1", "0.1"},
      {"5e-324", "5e-324"},
      {"1.7976931348623157e308", "1.7976931348623157e308"},
      {"1e-400", "0.0"},
      {"-0", "-0.0"},
      {"0", "0"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e19"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9.223372036854776e18"},
      // strings: fixed escapes, everything else unchanged
      {R"("\u00e9\/\u0001\u007f\ud83d\ude00\b\f\n\r\t")", "\"\xC3\xA9/\\u0001\x7F\xF0\x9F\x98\x80\\b\\f\\n\\r\\t\""},
      {" \t\r\n{\"a\":1,\"b\":[true,false,null],\"a\":2} \r\n", R"({"a":2,"b":[true,false,null]})"},
      {"{\"k\u00e9y\":\"\xE2\x82\xAC\"}", "{\"k\xC3\xA9y\":\"\xE2\x82\xAC\"}"},
      {deep_ok, deep_ok},
      // errors name the problem and its position
      {too_deep, "error: recursion limit exceeded at line 1 column 128"},
      {"", "error: EOF while parsing a value at line 1 column 1"},
      {"[1,]", "error: expected value at line 1 column 4"},
      {"{\"a\":1,}", "error: key must be a string at line 1 column 8"},
      {"// c\n1", "error: expected value at line 1 column 1"},
      {"1 2", "error: trailing characters at line 1 column 3"},
      {"{'a':1}", "error: key must be a string at line 1 column 2"},
      {"[1\r\n 2]", "error: expected `,` or `]` at line 2 column 2"},
      {"{\"\xC3\xA9\" 1}", "error: expected `:` at line 1 column 6"},
      {"01", "error: invalid number at line 1 column 2"},
      {"1e400", "error: number out of range at line 1 column 1"},
      {"\"a\tb\"", "error: control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\ud800\"", "error: lone leading surrogate in hex escape at line 1 column 2"},
      {"\"\\x\"", "error: invalid escape at line 1 column 2"},
      {"\"\xFF\"", "error: invalid UTF-8 in string at line 1 column 2"},
      {"[1, 2", "error: EOF while parsing a list at line 1 column 6"},
      {"tru", "error: expected value at line 1 column 1"},
      {"NaN", "error: expected value at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(compact_or_error(c.text), c.expected) << c.text;
}

// Wide objects find earlier keys through an index; the rule stays the same: first position, last value.
TEST(StrictJson, ARepeatedKeyKeepsItsFirstPositionInWideObjects) {
  std::string text = "{";
  std::string expected = "{";
  // Slot 3 of the expected text already holds "late", because the repeated k3 added after the loop
  // must replace the value there and leave no entry at the end.
  for (int i = 0; i < 40; ++i) {
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    expected += "\"k" + std::to_string(i) + "\":" + (i == 3 ? std::string("\"late\"") : std::to_string(i)) + ",";
  }
  text += "\"k3\":\"late\"}";
  // Overwrites the comma left after the last entry with the closing brace.
  expected.back() = '}';
  EXPECT_EQ(compact_or_error(text), expected);
  // Reads the same text as YAML to check that this reader treats a repeated key alike. Minifying
  // its output removes the layout, so it can be compared with the compact text.
  auto yaml = testing::run("yaml.to-json", text);
  auto again = testing::run("json.minify", std::get<ReplaceText>(yaml).output);
  EXPECT_EQ(std::get<ReplaceText>(again).output, expected);
}

TEST(StrictJson, PrettyLayoutUsesTheGivenUnit) {
  // Empty arrays and objects stay on one line even when nested, while a filled container puts each
  // element on its own line.
  auto read = read_strict_json(R"({"a":[1,{}],"b":{"c":[]},"d":"x"})");
  ASSERT_TRUE(std::holds_alternative<JsonValue>(read));
  EXPECT_EQ(write_json_pretty(std::get<JsonValue>(read), "  "),
            "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": {\n    \"c\": []\n  },\n  \"d\": \"x\"\n}");
  EXPECT_EQ(write_json_pretty(JsonValue(JsonValue::Array{}), "\t"), "[]");
}

TEST(JsonUtilities, EachBodyOnItsEdgeCases) {
  // Serves twice: as the expected result of lines-to-array and later as its input. As input it
  // fails, because each line must be a complete value and the first holds only "[".
  const std::string two_objects = "[\n  {\n    \"a\": 1\n  },\n  2\n]";
  check_cases({
      // minify keeps comments (a line comment with its LF), spaces in keys and strings
      {"json.minify", "{ // note\n  \"a key\" : [ 1, 2 ] /* end */\n}",
       "replace[{// note\n\"a key\":[1,2]/* end */}] Minified JSON. success"},
      {"json.minify", "[\"a \\\" b\" ,\r\n 1]", "replace[[\"a \\\" b\",1]] Minified JSON. success"},
      {"json.minify", "{\"a\":1}", "replace[{\"a\":1}] JSON is already minified. info"},
      {"json.minify", "{\"\xC3\xA9\" : \"\xE2\x82\xAC \"}", "replace[{\"\xC3\xA9\":\"\xE2\x82\xAC \"}] Minified JSON. success"},
      {"json.minify", "", "fail Invalid JSON: document is empty."},
      {"json.minify", "{'a':1}", "fail Invalid JSON: Single-quoted strings are not allowed on line 1 column 2"},
      {"json.validate", "", "show Invalid JSON: document is empty. error"},
      {"json.validate", "[1, 2,]", "show JSON is valid. success"},
      {"json.validate", "[1\r\n 2]", "show Invalid JSON: Expected comma on line 2 column 2 error"},
      // lines to array
      {"json.lines-to-array", "{\"a\":1}\n2", "replace[" + two_objects + "] Converted JSON Lines to an array. success"},
      {"json.lines-to-array", "1\r\n\r\n\"\xC3\xA9\"\r\n", "replace[[\n  1,\n  \"\xC3\xA9\"\n]] Converted JSON Lines to an array. success"},
      {"json.lines-to-array", "1\n\nx", "fail Invalid JSON on line 3: expected value at line 1 column 1"},
      {"json.lines-to-array", "", "replace[[]] Converted JSON Lines to an array. success"},
      {"json.lines-to-array", " \n\t\n", "replace[[]] Converted JSON Lines to an array. success"},
      {"json.lines-to-array", "[]", "replace[[\n  []\n]] Converted JSON Lines to an array. success"},
      {"json.lines-to-array", two_objects, "fail Invalid JSON on line 1: EOF while parsing a list at line 1 column 2"},
      // array to lines
      {"json.array-to-lines", "[]", "replace[] Converted JSON array to JSON Lines. success"},
      {"json.array-to-lines", "[1,{\"a\":2}]", "replace[1\n{\"a\":2}\n] Converted JSON array to JSON Lines. success"},
      {"json.array-to-lines", "[\r\n1e2,\"\xC3\xA9\"\r\n]", "replace[100.0\n\"\xC3\xA9\"\n] Converted JSON array to JSON Lines. success"},
      {"json.array-to-lines", "{}", "fail JSON Array to JSON Lines requires a top-level array."},
      {"json.array-to-lines", "[1] // c", "fail Invalid JSON: trailing characters at line 1 column 5"},
      {"json.array-to-lines", "", "fail Invalid JSON: EOF while parsing a value at line 1 column 1"},
      // sort keys: bytes, capitals first; arrays keep their order
      {"json.sort-keys", R"({"b":1,"a":{"d":1,"c":2},"B":0,"z":[{"y":1,"x":2}]})",
       "replace[{\n  \"B\": 0,\n  \"a\": {\n    \"c\": 2,\n    \"d\": 1\n  },\n  \"b\": 1,\n  \"z\": [\n    {\n"
       "      \"x\": 2,\n      \"y\": 1\n    }\n  ]\n}] Sorted JSON keys. success"},
      {"json.sort-keys", "{\n  \"a\": 1,\n  \"b\": 2\n}", "replace[{\n  \"a\": 1,\n  \"b\": 2\n}] JSON keys are already sorted. info"},
      {"json.sort-keys", "{\"a\":1,\"b\":2}", "replace[{\n  \"a\": 1,\n  \"b\": 2\n}] Sorted JSON keys. success"},
      {"json.sort-keys", "{\"\xC3\xA9\":1,\"z\":2,\"aa\":3,\"a\":4}",
       "replace[{\n  \"a\": 4,\n  \"aa\": 3,\n  \"z\": 2,\n  \"\xC3\xA9\": 1\n}] Sorted JSON keys. success"},
      {"json.sort-keys", "{\"a\":1,}", "fail Invalid strict JSON: key must be a string at line 1 column 8"},
      {"json.sort-keys", "", "fail Invalid strict JSON: EOF while parsing a value at line 1 column 1"},
  });
}

TEST(JsonUtilities, SortKeysFollowsTheIndentation) {
  const Json tabs = Json::parse(R"({"indentConfig":{"indentMode":"tab"}})");
  // A size of 0 is raised to one space per level, so nested keys below are indented by one and two
  // spaces.
  const Json zero = Json::parse(R"({"indentConfig":{"indentMode":"spaces","indentSize":0}})");
  const Json four = Json::parse(R"({"indentConfig":{"indentMode":"spaces","indentSize":4}})");
  const std::string text = R"({"b":{"c":1},"a":0})";
  EXPECT_EQ(describe(run("json.sort-keys", text, &tabs)),
            "replace[{\n\t\"a\": 0,\n\t\"b\": {\n\t\t\"c\": 1\n\t}\n}] Sorted JSON keys. success");
  EXPECT_EQ(describe(run("json.sort-keys", text, &zero)),
            "replace[{\n \"a\": 0,\n \"b\": {\n  \"c\": 1\n }\n}] Sorted JSON keys. success");
  EXPECT_EQ(describe(run("json.sort-keys", text, &four)),
            "replace[{\n    \"a\": 0,\n    \"b\": {\n        \"c\": 1\n    }\n}] Sorted JSON keys. success");
}

TEST(JsonUtilities, LongInputsReportProgressInBytesAndStopOnCancel) {
  // Each line is 20 bytes with its CRLF, so the loop stops at 10,000 lines and exactly 200,000
  // bytes.
  std::string lines;
  while (lines.size() < 200000) lines += "{\"k\": [1, 2, \"v\"]}\r\n";
  for (const char* id : {"json.minify", "json.lines-to-array"}) {
    // The first number of a pair is the progress made, the second the total, which must equal the
    // input size in bytes.
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    std::string text = lines;
    // Minify needs a single document, so the lines become elements of one array; the final 1 gives
    // the last comma a value to follow it.
    if (std::string(id) == "json.minify") text = "[" + std::regex_replace(lines, std::regex("\r\n"), ",\r\n") + "1]";
    auto outcome = run(id, text, nullptr, nullptr, &progress);
    ASSERT_TRUE(std::holds_alternative<ReplaceText>(outcome)) << describe(outcome);
    // Fatal on purpose: front() below needs at least one report. Between 50 and 101 reports on
    // this input means one for roughly every 2,000 to 4,000 bytes.
    ASSERT_GE(progress.size(), 50u) << id;
    EXPECT_LE(progress.size(), 101u) << id;
    EXPECT_EQ(progress.front().second, text.size()) << id;
    // Progress must strictly rise, so a repeated report of the same position fails too.
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].first, progress[i - 1].first) << id;
  }
  // The flag is set before the body starts, and cancellation must win over any other result. For
  // example, url.json-to-query would otherwise reject "[1]" for not being an object, yet here it
  // has to answer that it was cancelled.
  for (const char* id : {"json.minify", "json.validate", "json.lines-to-array", "json.array-to-lines", "json.sort-keys",
                         "url.query-to-json", "url.json-to-query", "encoding.jwt-decode", "csv.to-json", "json.to-csv",
                         "json.to-yaml", "yaml.to-json"}) {
    std::atomic<bool> cancelled{true};
    TransformationContext ctx{"[1]", cancelled};
    // An id added to the list must be one that transformation_index finds, since its result is
    // dereferenced directly.
    EXPECT_EQ(describe(run_transformation_body(*transformation_index(id), ctx)),
              "fail Transformation cancelled.")
        << id;
  }
}

}  // namespace
}  // namespace tw::transform
