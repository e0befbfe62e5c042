/*
 * Checks the conversion between query strings and JSON objects in both directions, then chains the
 * two. The table pins how odd input is treated, and the last test shows what a round trip keeps
 * and what it reorders.
 */
#include <gtest/gtest.h>

#include "outcome_text.h"

namespace tw::transform {
namespace {

TEST(QueryJson, BothDirectionsOnTheirEdgeCases) {
  // A name seen once gives a string, a repeated one an array. A leading "?" and outer white space
  // are dropped, but a full URL is not taken apart: the text before the first "=" becomes the
  // name. A malformed escape such as %zz stays as written, while %FF decodes to invalid UTF-8 and
  // becomes the replacement character. The other way, null gives an empty value and an empty array
  // gives no pair at all.
  testing::check_cases({
      {"url.query-to-json", "?a=1&b=hello+world&c=%C3%A9&a=2&flag",
       "replace[{\n  \"a\": [\n    \"1\",\n    \"2\"\n  ],\n  \"b\": \"hello world\",\n  \"c\": \"\xC3\xA9\",\n"
       "  \"flag\": \"\"\n}] Converted query string to JSON. success"},
      {"url.query-to-json", "a=1&a=2&a=3", "replace[{\n  \"a\": [\n    \"1\",\n    \"2\",\n    \"3\"\n  ]\n}] Converted query string to JSON. success"},
      {"url.query-to-json", "&a=1&&b=2&", "replace[{\n  \"a\": \"1\",\n  \"b\": \"2\"\n}] Converted query string to JSON. success"},
      {"url.query-to-json", "%zz=1&a=%FF", "replace[{\n  \"%zz\": \"1\",\n  \"a\": \"\xEF\xBF\xBD\"\n}] Converted query string to JSON. success"},
      {"url.query-to-json", "", "replace[{}] Converted query string to JSON. success"},
      {"url.query-to-json", " ?\r\n", "replace[{}] Converted query string to JSON. success"},
      {"url.query-to-json", "{}", "replace[{\n  \"{}\": \"\"\n}] Converted query string to JSON. success"},
      {"url.query-to-json", "a=1\r\n", "replace[{\n  \"a\": \"1\"\n}] Converted query string to JSON. success"},
      {"url.query-to-json", "https://x.test/p?q=1", "replace[{\n  \"https://x.test/p?q\": \"1\"\n}] Converted query string to JSON. success"},
      {"url.query-to-json", "\xC3\xA9=\xE2\x82\xAC", "replace[{\n  \"\xC3\xA9\": \"\xE2\x82\xAC\"\n}] Converted query string to JSON. success"},
      {"url.json-to-query", R"({"q":"a b&c","n":3,"t":true,"z":null,"list":[1,"x"],"e":[]})",
       "replace[q=a+b%26c&n=3&t=true&z=&list=1&list=x] Converted JSON to a query string. success"},
      {"url.json-to-query", "{\"\xC3\xA9\":\"~\",\"f\":1e2}", "replace[%C3%A9=%7E&f=100.0] Converted JSON to a query string. success"},
      {"url.json-to-query", "{}", "replace[] Converted JSON to a query string. success"},
      {"url.json-to-query", "{\r\n\"a\": \"\"\r\n}", "replace[a=] Converted JSON to a query string. success"},
      {"url.json-to-query", R"({"a":{"b":1}})", "fail Query parameter values must be scalars or arrays of scalars."},
      {"url.json-to-query", R"({"a":[[1]]})", "fail Query parameter values must be scalars or arrays of scalars."},
      {"url.json-to-query", "[1]", "fail JSON to Query String requires a top-level object."},
      {"url.json-to-query", "", "fail Invalid JSON: EOF while parsing a value at line 1 column 1"},
      {"url.json-to-query", "{\"a\":1,}", "fail Invalid JSON: key must be a string at line 1 column 8"},
  });
}

TEST(QueryJson, ARoundTripGroupsPairsByName) {
  auto json = testing::run("url.query-to-json", "b=1&a=2&b=3");
  const std::string text = std::get<ReplaceText>(json).output;
  // Both b values were gathered in one array at the place of the first b, so b=3 now comes before
  // a=2.
  EXPECT_EQ(std::get<ReplaceText>(testing::run("url.json-to-query", text)).output, "b=1&b=3&a=2");
}

}  // namespace
}  // namespace tw::transform
