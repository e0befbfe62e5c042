/*
 * Runs the JSON key case transformations through one table, where each row gives an id, an input
 * and the outcome as a line of text. The outcome line joins the replaced text, the message and its
 * level, so a row pins all three. Only keys are rewritten; values, comments and layout have to
 * come through as they were.
 */
#include <gtest/gtest.h>

#include <string>

#include "outcome_text.h"

namespace tw::transform {
namespace {

using testing::check_cases;

TEST(JsonKeyCaseBodies, TableOfCases) {
  // Comments, a blank line and a trailing comma are accepted here, and the value "myValue" must
  // survive although it looks like a key to convert.
  const std::string commented = "{\n  // note\n\n  \"myKey\": \"myValue\", /* c */\n  \"list\": [{\"innerKey\": true}],\n}";
  const std::string commented_snake =
      "{\n  // note\n\n  \"my_key\": \"myValue\", /* c */\n  \"list\": [{\"inner_key\": true}],\n}";
  check_cases({
      {"json.keys-snake-case", commented, "replace[" + commented_snake + "] Converted JSON keys to snake_case. success"},
      {"json.keys-snake-case", R"({"firstName":1,"parseXMLDocument":2,"item2Count":3,"already_snake":4})",
       R"(replace[{"first_name":1,"parse_xml_document":2,"item2_count":3,"already_snake":4}] Converted JSON keys to snake_case. success)"},
      {"json.keys-camel-case", R"({"user-id":1,"User Id":2})", R"(replace[{"userId":1,"userId":2}] Converted JSON keys to camelCase. success)"},
      {"json.keys-title-case", R"({"user_id":1})", R"(replace[{"User Id":1}] Converted JSON keys to Title Case. success)"},
      {"json.keys-kebab-case", R"({"fooBar":1})", R"(replace[{"foo-bar":1}] Converted JSON keys to kebab-case. success)"},
      {"json.keys-snake-case", R"({"userId":1,"user_id":2})", R"(replace[{"user_id":1,"user_id":2}] Converted JSON keys to snake_case. success)"},
      {"json.keys-snake-case", R"({"--":1})", R"(replace[{"":1}] Converted JSON keys to snake_case. success)"},
      {"json.keys-sponge-case", R"({"--":1})", R"(replace[{"--":1}] JSON keys are already in sponge case. info)"},
      {"json.keys-snake-case", R"([{"a":{"b_c":[{"d":1}]}}, "keyLike"])",
       R"(replace[[{"a":{"b_c":[{"d":1}]}}, "keyLike"]] JSON keys are already in snake_case. info)"},
      // An unchanged key keeps its escape; a changed one is written again.
      {"json.keys-snake-case", R"({"\u0061b":1,"\u0041b":2})", R"(replace[{"\u0061b":1,"ab":2}] Converted JSON keys to snake_case. success)"},
      {"json.keys-sponge-case", R"({"a\"b\td":1})", R"(replace[{"A\"b\tD":1}] Applied sponge case to JSON keys. success)"},
      {"json.keys-sponge-case", R"({"hello world":1,"ab":{"cd":2}})",
       R"(replace[{"HeLlO wOrLd":1,"Ab":{"Cd":2}}] Applied sponge case to JSON keys. success)"},
      {"json.keys-title-case", "{\"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3\":1}",
       "replace[{\"\xCE\xA3\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82\":1}] Converted JSON keys to Title Case. success"},
      {"json.keys-camel-case", "{\"\xC3\xA9t\xC3\xA9_\xC3\xA0\":[]}", "replace[{\"\xC3\xA9t\xC3\xA9\xC3\x80\":[]}] Converted JSON keys to camelCase. success"},
      {"json.keys-snake-case", "{\r\n  \"aB\": 1\r\n}", "replace[{\r\n  \"a_b\": 1\r\n}] Converted JSON keys to snake_case. success"},
      {"json.keys-snake-case", "{\"aB\": 1}", "replace[{\"a_b\": 1}] Converted JSON keys to snake_case. success"},
      {"json.keys-snake-case", "", "fail Invalid JSON: document is empty."},
      {"json.keys-camel-case", "// only", "fail Invalid JSON: document is empty."},
      {"json.keys-snake-case", "{'a': 1}", "fail Invalid JSON: Single-quoted strings are not allowed on line 1 column 2"},
      {"json.keys-kebab-case", "{\"a\": 1,}\n{}", "fail Invalid JSON: Text cannot contain more than one JSON value on line 2 column 1"},
  });
}

}  // namespace
}  // namespace tw::transform
