/*
 * Checks what parse_request_body makes of a request's JSON text: the value, the members given
 * twice, and escapes that name half a character. Text that does not parse comes back as a
 * discarded value, so the tests look at that first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bridge.h"

namespace tw {
namespace {

TEST(ParseRequestBody, NotesMembersGivenTwiceByPointer) {
  struct Case {
    const char* body;
    std::vector<std::string> repeated;
  };
  // A name counts as repeated only within one object: the x inside y does not clash with the x of
  // r. Array positions count from 0, and in a pointer / is written ~1 and ~ is written ~0.
  const Case cases[] = {
      {R"({"a":1,"b":2})", {}},
      {R"({"a":1,"a":2})", {"/a"}},
      {R"({"r":{"x":1,"y":{"x":0},"x":2}})", {"/r/x"}},
      {R"({"list":[{"k":1},{"k":1,"k":2}],"t":[1,[2,{"z":0,"z":1}]]})", {"/list/1/k", "/t/1/1/z"}},
      {R"({"a/b~":{"c":1,"c":1}})", {"/a~1b~0/c"}},
  };
  for (const Case& c : cases) {
    ParsedBody parsed = parse_request_body(c.body);
    ASSERT_FALSE(parsed.value.is_discarded()) << c.body;
    EXPECT_EQ(parsed.repeated_members, c.repeated) << c.body;
  }
  ParsedBody repeated = parse_request_body(R"({"a":1,"a":2})");
  EXPECT_EQ(repeated.value["a"], 2);  // the last one stands
  EXPECT_TRUE(parse_request_body("{").value.is_discarded());
}

// JSON.stringify writes a lone surrogate of a page string as an escape; it reads as U+FFFD, and every other
// escape as it stands.
TEST(ParseRequestBody, ReadsALoneSurrogateAsTheReplacementCharacter) {
  struct Case {
    const char* body;
    std::string text;
  };
  const Case cases[] = {
      {R"({"t":"a\ud800b"})", "a\xEF\xBF\xBD" "b"},
      {R"({"t":"\uDC00\ud83d"})", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"({"t":"\ud83d\ude00\ud83d\u0041"})", "\xF0\x9F\x98\x80\xEF\xBF\xBD" "A"},
      {R"({"t":"\\ud800 \"\\\ud800"})", "\\ud800 \"\\\xEF\xBF\xBD"},
      {R"({"t":"\n\u00e9"})", "\n\xC3\xA9"},
  };
  for (const Case& c : cases) {
    ParsedBody parsed = parse_request_body(c.body);
    ASSERT_FALSE(parsed.value.is_discarded()) << c.body;
    EXPECT_EQ(parsed.value["t"], c.text) << c.body;
  }
}

}  // namespace
}  // namespace tw
