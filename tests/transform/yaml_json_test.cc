/*
 * Checks the conversions between JSON and YAML, first on a table of edge cases, then by sending
 * documents to YAML and back, and last against the limits on aliases and nesting. Most cases name
 * a transformation id and go through the testing helpers, which turn an outcome into one line of
 * text: "replace[output] message level" or "fail message". The round trip feeds the output of the
 * first conversion to the second and compares the result with a direct parse of the original. The
 * alias budget is also tested on read_yaml_document itself, where it can be set small.
 */
#include <gtest/gtest.h>

#include "outcome_text.h"
#include "transform/yaml_json.h"

namespace tw::transform {
namespace {

// Follows the closing bracket of "replace[...]", hence the leading space. When the output equals
// the input, another message at level info takes its place, and those cases spell it out.
const std::string kToYaml = " Converted JSON to YAML. success";
// YAML output ends in a line break and JSON output does not. That is why "1\n" counts as valid
// YAML already and "1" as valid JSON already.
const std::string kToJson = " Converted YAML to JSON. success";

TEST(YamlJson, BothDirectionsOnTheirEdgeCases) {
  // Towards JSON, 18446744073709551616 is one past the unsigned 64-bit range and turns into a
  // floating-point number, and .inf becomes null because JSON has no infinity. When a key comes
  // twice, the last value wins but the first place stays: the key 1 ends as "d" and still leads
  // the object.
  testing::check_cases({
      {"json.to-yaml", R"({"b":1,"a":[1,"x",null],"c":{}})", "replace[b: 1\na:\n- 1\n- x\n- null\nc: {}\n]" + kToYaml},
      {"json.to-yaml", "{\"a\": 1, // note\n \"b\": [true,],}\r\n", "replace[a: 1\nb:\n- true\n]" + kToYaml},
      {"json.to-yaml", "\"hello\"", "replace[hello\n]" + kToYaml},
      {"json.to-yaml", "/* a\n b */ [\"\\ud800\", 1, // one\n]", "replace[- \xEF\xBF\xBD\n- 1\n]" + kToYaml},
      {"json.to-yaml", "1\n", "replace[1\n] JSON is already valid YAML. info"},
      {"json.to-yaml", "[18446744073709551616, -9223372036854775809, 9223372036854775808, 1e2, 1.50, -0]",
       "replace[- 18446744073709551616\n- -9223372036854775809\n- 9223372036854775808\n- 100.0\n- 1.5\n- 0\n]" + kToYaml},
      {"json.to-yaml", R"({"n":"123","t":"true","z":"null","e":"","y":"yes","f":"1e5","d":"- x","m":"a: b"})",
       "replace['n': '123'\nt: 'true'\nz: 'null'\ne: ''\n'y': 'yes'\nf: '1e5'\nd: '- x'\nm: 'a: b'\n]" + kToYaml},
      {"json.to-yaml", R"({"\u00e9t\u00e9":"\u20ac","k":"a\nb","c":"\u0001"})",
       "replace[\xC3\xA9t\xC3\xA9: \xE2\x82\xAC\nk: |-\n  a\n  b\nc: \"\\x01\"\n]" + kToYaml},
      {"json.to-yaml", R"({"u":"\u00e9\ud83d\ude00"})", "replace[u: \xC3\xA9\xF0\x9F\x98\x80\n]" + kToYaml},
      {"json.to-yaml", R"([" lead","a\n"," a\nb","\u2028","\ud83d\ude00\t"])",
       "replace[- ' lead'\n- |\n  a\n- \" a\\nb\"\n- \"\\L\"\n- \"\xF0\x9F\x98\x80\\t\"\n]" + kToYaml},
      {"json.to-yaml", "[[1,[2]],{\"a\":{\"b\":[]}}]", "replace[- - 1\n  - - 2\n- a:\n    b: []\n]" + kToYaml},
      {"json.to-yaml", "", "fail Invalid JSON: document is empty."},
      {"json.to-yaml", "1 2", "fail Invalid JSON: Text cannot contain more than one JSON value on line 1 column 3"},
      {"json.to-yaml", "{'a':1}", "fail Invalid JSON: Single-quoted strings are not allowed on line 1 column 2"},
      {"yaml.to-json", "b: 1\na: two\n", "replace[{\n  \"b\": 1,\n  \"a\": \"two\"\n}]" + kToJson},
      {"yaml.to-json", "---\r\nlist:\r\n  - 1\r\n  - x\r\n", "replace[{\n  \"list\": [\n    1,\n    \"x\"\n  ]\n}]" + kToJson},
      {"yaml.to-json", "1", "replace[1] YAML is already valid JSON. info"},
      {"yaml.to-json", "a: 1\n---\nb: 2\n", "fail Invalid YAML: deserializing from YAML containing more than one document is not supported"},
      {"yaml.to-json", " \r\n\t", "fail Invalid YAML: document is empty."},
      {"yaml.to-json", "", "fail Invalid YAML: document is empty."},
      {"yaml.to-json", "# only a comment", "fail Invalid YAML: EOF while parsing a value"},
      {"yaml.to-json", "a: [1, 2\nb: 3", "fail Invalid YAML: flow sequence without a closing bracket at line 2 column 5"},
      {"yaml.to-json", "? [1]\n: x", "fail Invalid YAML: mapping keys must be scalars at line 1 column 3"},
      {"yaml.to-json", "a: *nowhere", "fail Invalid YAML: unknown anchor at line 1 column 5"},
      // typing of plain scalars (YAML 1.2 core schema); quoted scalars stay strings; keys are their text
      {"yaml.to-json", "[~, null, '', true, False, 0x1F, 0o17, -12, 1.5, .5, 1e3, .inf, 'true', \"1\", yes, 18446744073709551616]",
       "replace[[\n  null,\n  null,\n  \"\",\n  true,\n  false,\n  31,\n  15,\n  -12,\n  1.5,\n  0.5,\n  1000.0,\n  null,\n"
       "  \"true\",\n  \"1\",\n  \"yes\",\n  1.8446744073709552e19\n]]" + kToJson},
      {"yaml.to-json", "1: a\ntrue: b\n~: c\n1: d", "replace[{\n  \"1\": \"d\",\n  \"true\": \"b\",\n  \"~\": \"c\"\n}]" + kToJson},
      {"yaml.to-json", "base: &b {x: 1}\nuse: *b\nk: &s key\n*s : v", "replace[{\n  \"base\": {\n    \"x\": 1\n  },\n  \"use\": {\n    \"x\": 1\n  },\n  \"k\": \"key\",\n  \"key\": \"v\"\n}]" + kToJson},
      // the text is read as it stands: a final literal block keeps its line break, leading spaces are indentation
      {"yaml.to-json", "\xC3\xA9t\xC3\xA9: \xE2\x82\xAC\ntext: |\n  two\n  lines\n", "replace[{\n  \"\xC3\xA9t\xC3\xA9\": \"\xE2\x82\xAC\",\n  \"text\": \"two\\nlines\\n\"\n}]" + kToJson},
      {"yaml.to-json", "script: |\n  echo hi\n", "replace[{\n  \"script\": \"echo hi\\n\"\n}]" + kToJson},
      {"yaml.to-json", " - a\n - b\n", "replace[[\n  \"a\",\n  \"b\"\n]]" + kToJson},
      {"yaml.to-json", "\n\nk: v\n\n", "replace[{\n  \"k\": \"v\"\n}]" + kToJson},
      // what the old reader got wrong: anchors holding ":", tabs as separation, a newer version, "?" in flow
      {"yaml.to-json", "a: &x:y 1\nb: *x:y", "replace[{\n  \"a\": 1,\n  \"b\": 1\n}]" + kToJson},
      {"yaml.to-json", "- foo:\t bar\n- -\tbaz\n", "replace[[\n  {\n    \"foo\": \"bar\"\n  },\n  [\n    \"baz\"\n  ]\n]]" + kToJson},
      {"yaml.to-json", "%YAML 1.3\n--- x\n", "replace[\"x\"]" + kToJson},
      {"yaml.to-json", "[?foo]", "replace[[\n  \"?foo\"\n]]" + kToJson},
      {"yaml.to-json", "- [a, b]]", "fail Invalid YAML: flow sequence with invalid extra closing bracket at line 1 column 9"},
      {"yaml.to-json", "a: \xFF", "fail Invalid YAML: invalid UTF-8 at line 1 column 4"},
      // refused before libfyaml 0.7.12 reads it, which frees memory twice on it; a tab elsewhere reads
      {"yaml.to-json", "- ? a: \t|\n", "fail Invalid YAML: cannot use tab for indentation of block entry at line 1 column 8"},
      {"yaml.to-json", "? a: b\n  c: \t-\n", "fail Invalid YAML: cannot use tab for indentation of block entry at line 2 column 6"},
      {"yaml.to-json", std::string("? a: \t\0b", 9), "fail Invalid YAML: cannot use tab for indentation of block entry at line 1 column 6"},
      {"yaml.to-json", "a: \t|\n  x\n", "replace[{\n  \"a\": \"x\\n\"\n}]" + kToJson},
      // libfyaml 0.7.12 reads '' '' in a row wrongly; single-quoted scalars are unescaped here
      {"yaml.to-json", "- 'a''''b'\n- 'x\n\n   y '\n", "replace[[\n  \"a''b\",\n  \"x\\ny \"\n]]" + kToJson},
      // libfyaml 0.7.12 drops an escaped blank before a line break and writes too few bytes; read here
      {"yaml.to-json", "- \"a\\ \n  b\"\n- \"c\\\n  d\\x41\\u00e9\\ud83d\\ude00\"\n", "replace[[\n  \"a  b\",\n  \"cdA\xC3\xA9\xF0\x9F\x98\x80\"\n]]" + kToJson},
      {"yaml.to-json", "---\n|-\n[ key\n  : v ]\n", "fail Invalid YAML: the reader lost the text of this scalar at line 3 column 1"},
  });
}

TEST(YamlJson, RoundTripKeepsMembersAndOrder) {
  // Strings whose style the writer must choose with care, each as a value and as a key.
  const std::string strings =
      R"(" lead","trail ","a\n","a\n\n","\n","\na"," a\nb","  \nb","a\r\nb","\t","...","---","- x","#","a: b",)"
      R"("key: |","","null","1e5","0x1F","\u00e9\ud83d\ude00","\u0085","\u2028","\ufeffx","\u0000","'\"",)"
      R"("\"quoted\"","x #y","a:","[1]","&a","*a","!t","%x","@x","`x","|","> x","?","? x","a\n  b\n","\ta\nb",)"
      R"("a\u00a0b","\ud83d\ude00\n\ud83d\ude00")";
  // As keys, with one longer than an implicit key may be, also nested.
  const std::string long_key(1100, 'k');
  // YAML allows an implicit key at most 1024 characters, which the 1100 of long_key exceed.
  JsonObject keyed;
  const auto list = std::get<JsonValue>(read_strict_json("[" + strings + "]"));
  // Each string becomes a key whose value is its index, so a key that is lost or mixed up with
  // another shows by its number.
  for (std::size_t i = 0; i < list.as_array().size(); ++i) keyed.insert(list.as_array()[i].as_string(), JsonValue(uint64_t{i}));
  // Puts the long key inside two arrays as well, with a value of two lines, so that its
  // indentation has to hold at depth.
  keyed.insert(long_key, std::get<JsonValue>(read_strict_json("[[{\"" + long_key + "\":\"a\\nb\"}]]")));
  // The conversion starts from text, so the object is written out first; keyed is moved from and
  // not used again.
  const std::string keys = write_json_compact(JsonValue(std::move(keyed)));
  // The last two documents are bare strings, one of two lines and one of two spaces, with no array
  // or object around them.
  for (const std::string& json :
       {std::string(R"({"z":[1,2.5,"3",{"y":null,"x":true}],"a":"multi\nline","\u00e9":"","big":18446744073709551615})"),
        "[" + strings + "]", keys,
        std::string(R"("a\nb")"), std::string(R"("  ")")}) {
    auto yaml = testing::run("json.to-yaml", json);
    // A failed conversion must stop the test here, as the next line takes the YAML out of the
    // outcome.
    ASSERT_TRUE(std::holds_alternative<ReplaceText>(yaml)) << testing::describe(yaml);
    auto back = testing::run("yaml.to-json", std::get<ReplaceText>(yaml).output);
    ASSERT_TRUE(std::holds_alternative<ReplaceText>(back)) << testing::describe(back) << " on [" << std::get<ReplaceText>(yaml).output << "]";
    auto original = read_strict_json(json);
    ASSERT_TRUE(std::holds_alternative<JsonValue>(original)) << json;
    // Comparing text checks order and type along with the values: z must still come before a, and
    // "3" must not come back as 3. The indent of two spaces is the one yaml.to-json writes.
    EXPECT_EQ(std::get<ReplaceText>(back).output, write_json_pretty(std::get<JsonValue>(original), "  "))
        << "through [" << std::get<ReplaceText>(yaml).output << "]";
  }
}

// A billion laughs: each level doubles the last nine times over. Refused once the expansion passes the
// budget, long before memory runs short.
TEST(YamlJson, AliasesAndNestingStayWithinTheirLimits) {
  // Level a holds 9 strings, b stands for 81, and j would stand for 9 to the power of 10, about
  // 3.5 billion, from less than 400 bytes of text.
  std::string laughs = "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    laughs += std::string(1, c) + ": &" + c + " [";
    // Nine aliases to the letter before, as in "b: &b [*a,*a,...]". c - 1 is an int, so the cast
    // is needed to append it as a letter.
    for (int i = 0; i < 9; ++i) laughs += std::string(i ? ",*" : "*") + static_cast<char>(c - 1);
    laughs += "]\n";
  }
  const std::string message = testing::describe(testing::run("yaml.to-json", laughs));
  // rfind from position 0 matches at the very start or not at all, which leaves the line and
  // column at the end of the message open.
  EXPECT_EQ(message.rfind("fail Invalid YAML: aliases expand beyond 1000000 nodes or 67108864 bytes at line ", 0), 0u)
      << message;

  YamlLimits small;
  // Counting the sequence and its two items, each *a stands for 3 nodes. Two aliases make 6,
  // within the budget of 10; four make 12 and are refused, which shows as the std::string
  // alternative.
  small.alias_nodes = 10;
  EXPECT_TRUE(std::holds_alternative<JsonValue>(read_yaml_document("a: &a [1, 2]\nb: [*a, *a]", small)));
  EXPECT_TRUE(std::holds_alternative<std::string>(read_yaml_document("a: &a [1, 2]\nb: [*a, *a, *a, *a]", small)));

  // The limit lies between these two: 127 open brackets are read, and the 128th is refused at its
  // own column.
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(std::holds_alternative<ReplaceText>(testing::run("yaml.to-json", ok)));
  EXPECT_EQ(testing::describe(testing::run("yaml.to-json", deep)),
            "fail Invalid YAML: recursion limit exceeded at line 1 column 128");
  // The same message at the same column shows that the refusal depends on the limit and not on how
  // deep the input goes on.
  const std::string very_deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(testing::describe(testing::run("yaml.to-json", very_deep)),
            "fail Invalid YAML: recursion limit exceeded at line 1 column 128");
}

}  // namespace
}  // namespace tw::transform
