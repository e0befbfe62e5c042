/*
 * Runs the detectors for JSON, JSON lines, Dockerfiles and CSV, and the line filters, over short
 * literal texts. The detector tests hand their rows to expect_cases, which calls the detector with
 * the row's text and truncated flag and prints the label and the text on a mismatch. The JSON
 * outline scan and the filters have other signatures, so they are compared directly. The checks
 * are non-fatal, so a failing row does not hide the ones after it.
 */
#include <string>

#include "langdetect/detector_cases.h"

namespace tw::langdetect {
namespace {

// The scan judges the outline and does not parse. In {"a": [1, 2}} the shared counter goes 1, 2,
// 1, 0, so the text passes although "[" is closed by "}". A true answer is therefore no proof of
// valid JSON.
TEST(ScanJsonShape, Outlines) {
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"[1, 2, 3]", true},
      {"[1][2]", true},                         // two values one after another
      {R"({"a": "]"})", true},                  // a closer inside a string
      {R"({"a": "x\"]"})", true},               // an escaped quote does not end the string
      {"]", false},                             // a closer before any opener
      {"{}", true},
      {"{", false},
      {"{ }", true},
      {"{a: 1}", false},                        // the first thing inside an object is a key in quotes
      {"{\n  \"a\": 1\n}", true},
      {R"({"a": [1, 2}})", true},               // brackets share one counter
      {R"(["open)", false},
      {"[1] x", false},
      {"[package]\nname = \"x\"\n\n[features]\ndefault = []", false},  // a TOML table header opens no JSON value
      {"[features]\nx = []", false},           // not the literal false
      {"[ false, null, true ]", true},
      {"[]", true},
      {"[ ]", true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_json_shape(c.text), c.expected) << c.text;
}

// With the truncated flag the last line is no evidence: two lines leave one, which is too few,
// while three leave two. A broken fifth line fails the text but a broken sixth does not, so a
// change to how many lines are examined shows up in that pair of rows.
TEST(LooksLikeJsonl, LinesOfJsonValues) {
  // Ends with a newline, so the fragment appended in the fourth row starts a third line instead of
  // extending the second.
  const std::string two = "{\"id\": 1, \"name\": \"ann\"}\n{\"id\": 2, \"name\": \"bo\"}\n";
  expect_cases(looks_like_jsonl, {
      {"two object lines", two, true},
      {"one object line", "{\"id\": 1}", false},
      {"two lines, the last possibly cut", two, false, true},
      {"three lines, the last possibly cut", two + "{\"id\": 3, \"na", true, true},
      {"five good lines then a broken sixth",
       "{\"a\":1}\n[1,2]\n{\"b\":[]}\n\n{\"c\":\"}\"}\n{\"d\":2}\n{broken", true},
      {"a broken fifth line", "{\"a\":1}\n{\"a\":1}\n{\"a\":1}\n{\"a\":1}\n{\"a\":\n{\"a\":1}", false},
      {"a pretty-printed object", "{\n  \"id\": 1\n}", false},
      {"empty", "", false},
  });
}

TEST(LooksLikeJson, ShapeKeysAndDeclarations) {
  std::string eleventh = "{\n  \"name\": \"x\",\n";
  for (int i = 0; i < 8; ++i) eleventh += "  \"k" + std::to_string(i) + "\": 1,\n";
  eleventh += "const y = 1\n";
  expect_cases(looks_like_json, {
      {"an array of numbers", "[1, 2, 3, 4]", true},
      {"unquoted keys", "{ name: 'x', version: 2 }", false},
      {"an empty object", "{}", true},
      {"a lone brace", "{", false},
      {"a cut object with a quoted key", "{\n  \"name\": \"tarnwick\",\n  \"items\": [1, 2,", true, true},
      {"a cut text passes on its keys", "{\"a\": 1}", true, true},
      {"a declaration among the first ten lines", "{\n  \"a\": 1,\n  \"b\": [\nconst x = 2;\n", false},
      {"a declaration as the eleventh line", eleventh, true},
      {"does not open with a bracket", "x = {\"a\": 1}", false},
      {"non-ASCII key", "{\n  \"gr\xC3\xB6\xC3\x9F" "e\": 3,\n  \"\xC3\xA9t\xC3\xA9\": true,", true, true},
      {"empty", "", false},
  });
}

// A syntax directive is enough by itself, even below other text. Without one, a FROM line needs a
// further instruction, and its argument has to look like an image: "From the start we knew." fails
// despite the RUN line after it.
TEST(LooksLikeDockerfile, InstructionsAndImageLines) {
  // Holds an image name with a tag, postgres:16, but no instruction line, so the tag must not be
  // enough.
  const std::string compose =
      "version: \"3.8\"\nservices:\n  web:\n    build: .\n    ports:\n      - \"8000:8000\"\n"
      "    environment:\n      - DEBUG=1\n  db:\n    image: postgres:16\n";
  expect_cases(looks_like_dockerfile, {
      {"a syntax directive decides", "# syntax=docker/dockerfile:1\nanything at all", true},
      {"a syntax directive on a later line", "hello\n#syntax = docker/dockerfile:1.4", true},
      {"FROM with a tag and RUN", "FROM python:3.12-slim AS base\nRUN pip install flask\n", true},
      {"one FROM line alone", "FROM alpine:3.19", false},
      {"an image from a variable", "FROM ${BASE_IMAGE}\nRUN make\n", false},
      {"ARG with a default then FROM", "ARG VERSION=3.19\nFROM alpine:${VERSION}\nRUN apk add curl\n", true},
      {"comments before the first instruction",
       "# Build stage\n\n# second comment\nFROM node:20 AS build\nWORKDIR /app\nCOPY . .\n", true},
      {"lower case", "from debian:bookworm\nrun apt-get update\n", true},
      {"a platform flag", "FROM --platform=linux/amd64 golang:1.22 AS builder\nCOPY . /src\n", true},
      {"a docker-compose file", compose, false},
      {"prose that starts with From", "From the start we knew.\nRUN fast\n", false},
      {"empty", "", false},
  });
}

// At least four lines must remain once blank lines and leading "##" lines are gone: "## a", "## b"
// and three data lines make five, yet only three count.
TEST(LooksLikeCsv, DelimitersAndExclusions) {
  // In the quoted row the header has one comma and "Paris, FR",big has two, of which one lies
  // outside the quotes; counting both would make the rows disagree with the header.
  expect_cases(looks_like_csv, {
      {"three lines are never enough", "a,b\n1,2\n3,4", false},
      {"blank lines do not count", "a,b\n\n1,2\n\n3,4\n", false},
      {"a header and three rows", "name,age\nann,31\nbo,27\ncy,45\n", true},
      {"a header without delimiters", "name\nann\nbo\ncy\n", false},
      {"a Markdown table", "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n", false},
      {"bars without edges", "a|b\n1|2\n3|4\n5|6\n", true},
      {"commas inside quotes do not count",
       "city,note\n\"Paris, FR\",big\n\"Oslo, NO\",cold\nRome,old\n", true},
      {"opens with a brace", "{a,b\n1,2\n3,4\n5,6\n", false},
      {"opens with an angle bracket", "<a,b\n1,2\n3,4\n5,6\n", false},
      {"key-value lines", "name: a, b\nage: 1, 2\nrole: x, y\nteam: z, w\n", false},
      {"comma and tab in the header: the comma wins", "a,b\tc\n1,2\t3\n4,5\t6\n7,8\t9\n", true},
      {"tabs", "id\tname\tcity\n1\tJos\xC3\xA9\tM\xC3\xA1laga\n2\tAnn\tOslo\n3\tBo\tRiga\n", true},
      {"semicolons", "id;wert\n1;gr\xC3\xB6\xC3\x9F\n2;klein\n3;mittel\n", true},
      {"too many braces", "a,b\n{1,2}\n{3,4}\n5,6\n7,8\n", false},
      {"code lines", "import a, b\nimport c, d\nx,y\n1,2\n", false},
      {"a style rule", "a, b, c\n1, 2, 3\n4, 5, 6\n@media x, y, z\n", false},
      {"rows disagree", "a,b\n1,2,3\n4\n5,6,7\n8,9\n", false},
      {"statements that end with the delimiter",
       "scgi_param A $a;\nscgi_param B $b;\n# more\nscgi_param C $c;\nscgi_param D $d;\n", false},
      {"a last column after the delimiter", "a;b\n1;\n2;\n3;x\n", true},
      {"metadata lines before the header", "## source: survey\n## date: 2026-01-05\nname,age\nann,31\nbo,27\ncy,45\n", true},
      {"metadata lines do not count as rows", "## a\n## b\nname,age\nann,31\nbo,27\n", false},
      {"comment lines before code", "# build\n# helper\nimport a, b\nimport c, d\nx,y\n1,2\n", false},
      {"empty", "", false},
  });
}

TEST(LineFilters, SkipRules) {
  // Mixes indents, trailing spaces, one and two carriage returns, and several comment openers, so
  // that each filter leaves a different list. It is a named string so that any views into it stay
  // valid during the comparisons.
  const std::string text = "  # note\n\n  a  \r\n// x\n/* y\n * z\n#tag\n\tb\r\r\n--\n-- c\n";
  EXPECT_EQ(nonblank_lines(text),
            (std::vector<std::string_view>{"# note", "a", "// x", "/* y", "* z", "#tag", "b", "--", "-- c"}));
  EXPECT_EQ(nonblank_lines_skip_hash(text),
            (std::vector<std::string_view>{"a", "// x", "/* y", "* z", "b", "--", "-- c"}));
  EXPECT_EQ(nonblank_lines_skip_c_comments(text, 10),
            (std::vector<std::string_view>{"# note", "a", "#tag", "b", "--", "-- c"}));
  // The blank line between the two results uses up no place in the limit of 2. The limit of 10
  // above exceeds the six lines that survive, so it cuts nothing.
  EXPECT_EQ(nonblank_lines_skip_c_comments(text, 2), (std::vector<std::string_view>{"# note", "a"}));
  // This filter keeps spaces and tabs around a line but drops the carriage returns, both of them
  // after "b". It still finds "#" behind an indent, since "  # note" is gone.
  EXPECT_EQ(nonblank_lines_skip_slash_hash(text),
            (std::vector<std::string_view>{"  a  ", "/* y", " * z", "\tb", "--", "-- c"}));
  // The one-character lines "-" and "/" are only half of a comment opener and must stay, as must
  // "x--", where the dashes are not at the start.
  const std::vector<std::string_view> sql = {"--", "-- c", "/* d", "-", "/", "x--"};
  EXPECT_EQ(list_lines_skip_sql_comments(sql), (std::vector<std::string_view>{"-", "/", "x--"}));
  EXPECT_EQ(strip_quoted(R"(a,"b,c",d)"), "a,,d");
  // A doubled quote needs no rule of its own: "b""c" reads as two quoted runs side by side, and
  // both vanish.
  EXPECT_EQ(strip_quoted(R"(a,"b""c",d)"), "a,,d");
  // An unclosed quote swallows the rest of the text, including the comma after "open".
  EXPECT_EQ(strip_quoted(R"(a,"open,rest)"), "a,");
}

}  // namespace
}  // namespace tw::langdetect
