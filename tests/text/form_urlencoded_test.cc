/*
 * Checks form decoding and encoding against fixed pairs, then feeds the encoder's output back to
 * the parser, which must return the same pairs in order.
 */
#include "text/form_urlencoded.h"

#include <gtest/gtest.h>

namespace tw::text {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(FormUrlencoded, ParsesPairsDecodingPlusPercentAndBrokenUtf8) {
  struct Case {
    std::string_view input;
    Pairs expected;
  };
  // Only the first = splits a pair, so k=a=b keeps a=b as its value. Empty pieces between &
  // vanish, and a % without two hex digits stays as text.
  const Case cases[] = {
      {"", {}},
      {"&&", {}},
      {"a=1&b=hello+world&c=%C3%A9&a=2&flag",
       {{"a", "1"}, {"b", "hello world"}, {"c", "\xC3\xA9"}, {"a", "2"}, {"flag", ""}}},
      {"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
      {"%zz=1&x=%4&y=%", {{"%zz", "1"}, {"x", "%4"}, {"y", "%"}}},
      {"a=%FF", {{"a", "\xEF\xBF\xBD"}}},
      {"k=a=b", {{"k", "a=b"}}},
      {"=v", {{"", "v"}}},
      {"%2B=%2b+", {{"+", "+ "}}},
      {"é=ü", {{"\xC3\xA9", "\xC3\xBC"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_form_urlencoded(c.input), c.expected) << c.input;
}

TEST(FormUrlencoded, SerializesBytesAndReadsItsOwnOutputBack) {
  // An empty name and a value of = show that the separators survive the round trip.
  const Pairs pairs = {{"q", "a b&c"}, {"n", "3"}, {"z", ""}, {"e", "\xC3\xA9~*-._"}, {"", "="}};
  const std::string text = serialize_form_urlencoded(pairs);
  EXPECT_EQ(text, "q=a+b%26c&n=3&z=&e=%C3%A9%7E*-._&=%3D");
  EXPECT_EQ(parse_form_urlencoded(text), pairs);
  EXPECT_EQ(serialize_form_urlencoded({}), "");
}

}  // namespace
}  // namespace tw::text
