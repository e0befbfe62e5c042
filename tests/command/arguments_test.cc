/*
 * Pins down which JSON values the argument readers accept from a request and what their errors
 * must mention. request_with_body() turns a JSON text into a Request, the tests pass it to a
 * reader, and the Result is compared with a value or its message searched for key and command. The
 * optional readers turn a missing or null key into an empty value, while the plain ones refuse it.
 */
#include "command/arguments.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// The body must be valid JSON, since the parse is not guarded. The command set here need not match
// the name a test passes to a reader.
Request request_with_body(const std::string& body) {
  Request req;
  req.command = "write_file_content";
  req.body = Json::parse(body);
  return req;
}

struct U64Case {
  const char* body;
  bool ok;
  // Compared only when ok is true; the refused cases just fill it with 0.
  uint64_t value;
};

TEST(Arguments, U64ReaderAcceptsOnlyWholeNonNegativeNumbersOf64Bits) {
  // The largest accepted number is 2^64 - 1, and one more is refused rather than wrapped to 0. 3.0
  // and 3e0 equal 3 but are written as floating-point numbers, so they are refused too.
  const U64Case cases[] = {
      {R"({"documentGeneration": 3})", true, 3},
      {R"({"documentGeneration": 0})", true, 0},
      {R"({"documentGeneration": 18446744073709551615})", true, UINT64_MAX},
      {R"({"documentGeneration": 3.0})", false, 0},
      {R"({"documentGeneration": 3e0})", false, 0},
      {R"({"documentGeneration": -3})", false, 0},
      {R"({"documentGeneration": "3"})", false, 0},
      {R"({"documentGeneration": true})", false, 0},
      {R"({"documentGeneration": null})", false, 0},
      {R"({"documentGeneration": [3]})", false, 0},
      {R"({"documentGeneration": 18446744073709551616})", false, 0},
      {R"({})", false, 0},
      {R"({"documentGeneration": 3, "extra": "ignored"})", true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Request req = request_with_body(c.body);
    auto r = read_u64_argument("write_file_content", "documentGeneration", req);
    // Stops here on a mismatch, so the value is not read from a failed result nor the error from a
    // good one.
    ASSERT_EQ(r.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*r, c.value);
    } else {
      EXPECT_NE(r.error().message.find("documentGeneration"), std::string::npos) << r.error().message;
      EXPECT_NE(r.error().message.find("write_file_content"), std::string::npos) << r.error().message;
    }
  }
}

TEST(Arguments, OrNullArgumentsAreAbsentWhenLeftOutOrNull) {
  for (const char* body : {R"({})", R"({"documentId": null, "documentGeneration": null})"}) {
    SCOPED_TRACE(body);
    Request req = request_with_body(body);
    auto id = read_optional_string_argument("set_last_active_document", "documentId", req);
    auto gen = read_optional_u64_argument("set_last_active_document", "documentGeneration", req);
    ASSERT_TRUE(id.ok());
    ASSERT_TRUE(gen.ok());
    EXPECT_FALSE(id->has_value());
    EXPECT_FALSE(gen->has_value());
  }
  // Only a missing or null key counts as absent; a value that is present but out of range is still
  // an error.
  Request wrong = request_with_body(R"({"documentGeneration": -1})");
  EXPECT_FALSE(read_optional_u64_argument("set_last_active_document", "documentGeneration", wrong).ok());
}

TEST(Arguments, StringAndBooleanReadersCheckTheirType) {
  Request req = request_with_body(R"({"s": "text", "b": false, "n": 1, "o": {"a": 1}})");
  EXPECT_EQ(*read_string_argument("c", "s", req), "text");
  EXPECT_FALSE(read_string_argument("c", "n", req).ok());
  EXPECT_FALSE(read_string_argument("c", "missing", req).ok());
  // The value false must come back as a successful read and not be taken for a missing argument.
  EXPECT_EQ(*read_bool_argument("c", "b", req), false);
  EXPECT_FALSE(read_bool_argument("c", "s", req).ok());
  EXPECT_EQ((*read_object_argument("c", "o", req))["a"], 1);
  EXPECT_FALSE(read_object_argument("c", "s", req).ok());

  // For a required string null is an error, and the message has to say so.
  Request null_string = request_with_body(R"({"s": null})");
  auto r = read_string_argument("c", "s", null_string);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("null"), std::string::npos);
}

TEST(Arguments, BytesPayloadIsRefusedNamingKeyAndCommand) {
  Request req;
  // Raw bytes have no keys to look up. The request's command is left unset, so the name in the
  // message must come from the reader's own argument.
  req.body = Bytes{"\x01\x02\x03"};
  auto r = read_u64_argument("clipboard_write_chunk", "index", req);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("bytes payload"), std::string::npos);
  EXPECT_NE(r.error().message.find("index"), std::string::npos);
  EXPECT_NE(r.error().message.find("clipboard_write_chunk"), std::string::npos);
}

// Taking a string answers exactly what reading it answers, errors included.
TEST(Arguments, TakingAStringAnswersAsReadingDoes) {
  for (const char* body : {R"({"content": "text"})", R"({"content": ""})", R"({"content": null})", R"({})",
                           R"({"content": 3})", R"([1])"}) {
    Request req = request_with_body(body);
    // Reading goes first, because taking may leave the request without its string.
    const Result<std::string> read = read_string_argument("autosave_submit_content", "content", req);
    const Result<std::string> taken = take_string_argument("autosave_submit_content", "content", req);
    ASSERT_EQ(taken.ok(), read.ok()) << body;
    if (read.ok()) EXPECT_EQ(*taken, *read) << body;
    else EXPECT_EQ(taken.error().message, read.error().message) << body;
  }
  Request bytes;
  // Even an empty bytes body must give the same error from both readers.
  bytes.body = Bytes{};
  EXPECT_EQ(take_string_argument("c", "content", bytes).error().message, read_string_argument("c", "content", bytes).error().message);
}

}  // namespace
}  // namespace tw
