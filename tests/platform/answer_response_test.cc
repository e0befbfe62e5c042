// An answer as the page's fetch receives it: an error's body stays the message others read, and its kind
// travels in a header of its own.
#include <gtest/gtest.h>

#include <string>

#include "platform/bridge.h"

namespace tw {
namespace {

// Answers an empty string when the header is absent, so a missing kind fails the comparison
// instead of passing unnoticed.
std::string error_kind_header(const AnswerResponse& response) {
  std::string value;
  for (const auto& [name, v] : response.headers) {
    if (name == kErrorKindHeader) value = v;
  }
  return value;
}

TEST(AnswerResponse, ErrorsKeepTheirBodyAndNameTheirKindInAHeader) {
  struct Case {
    const char* name;
    Answer answer;
    std::string body;
    std::string kind;
  };
  // This object has a kind member of its own. It stays in the body and does not reach the header,
  // which says general.
  Json structured = Json::object();
  structured["kind"] = "error";
  structured["message"] = "File read cancelled.";
  // Bodies are JSON even for a bare message, hence the quotes inside the expected strings. An
  // error made without an ErrorKind is reported as general, and the status is 400 whatever the
  // kind.
  const Case cases[] = {
      {"cancelled", Answer::error(Error(ErrorKind::kCancelled, "Search cancelled.")), R"("Search cancelled.")", "cancelled"},
      {"invalid pattern", Answer::error(Error(ErrorKind::kInvalidPattern, "Invalid regex: missing )")),
       "\"Invalid regex: missing )\"", "invalid-pattern"},
      {"a bare message", Answer::error("Unknown setting key: x"), R"("Unknown setting key: x")", "general"},
      {"a structured error", Answer::error(structured), R"({"kind":"error","message":"File read cancelled."})",
       "general"},
  };
  for (const Case& c : cases) {
    AnswerResponse response = answer_response(c.answer);
    EXPECT_EQ(response.status, 400) << c.name;
    EXPECT_STREQ(response.content_type, "application/json") << c.name;
    EXPECT_EQ(response.body, c.body) << c.name;
    EXPECT_EQ(error_kind_header(response), c.kind) << c.name;
  }
}

TEST(AnswerResponse, SuccessCarriesNoKind) {
  AnswerResponse json = answer_response(Answer::ok(Json{{"a", 1.0}}));
  EXPECT_EQ(json.status, 200);
  EXPECT_STREQ(json.content_type, "application/json");
  EXPECT_EQ(json.body, R"({"a":1.0})");
  EXPECT_TRUE(json.headers.empty());

  // The explicit length keeps the leading NUL, which would otherwise end the string at once. FF is
  // not valid UTF-8, so these bytes could not travel as JSON text.
  AnswerResponse bytes = answer_response(Answer::raw(std::string("\0\xff", 2)));
  EXPECT_EQ(bytes.status, 200);
  EXPECT_STREQ(bytes.content_type, "application/octet-stream");
  EXPECT_EQ(bytes.body, std::string("\0\xff", 2));
  EXPECT_TRUE(bytes.headers.empty());
}

}  // namespace
}  // namespace tw
