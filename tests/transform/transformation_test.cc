/*
 * Exercises the transformation layer from its smallest parts up to the commands that callers use.
 * The first tests run the JSON validator, single bodies and the shared helpers for progress,
 * messages, integers and chunks directly, with describe turning an outcome into one string to
 * compare. The fixture then sends requests through run_command, where the answer arrives in a slot
 * and chunks and progress arrive as recorded channel messages. Its tests cover argument faults,
 * the order of keys and events, and cancelling. A run that can be cancelled has an entry in the
 * shared registry, which must be gone once it has answered.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/headless/headless.h"
#include "transform/bodies.h"
#include "transform/catalogue.h"
#include "transform/commands.h"
#include "transform/jsonc.h"
#include "transform/run.h"
#include "transform/transformation_registry.h"

namespace tw::transform {
namespace {

// A null expectation means that the validator must return nothing. Otherwise the text has to match
// in full, including the place of the fault.
TEST(ValidateJsonText, AcceptsCommentsAndTrailingCommasAndNamesEachFault) {
  struct Case {
    std::string text;
    const char* expected;  // null: valid
  };
  // Depth 512 is the deepest that passes. One more bracket fails at the bracket itself, in column
  // 513.
  const std::string deep_ok = std::string(512, '[') + std::string(512, ']');
  const std::string too_deep = std::string(513, '[') + std::string(513, ']');
  // Lines and columns count from 1, and columns count characters, not bytes: in the case with "é"
  // the bad token starts in column 7, though it is the eighth byte. An unterminated string or
  // comment is reported where it opens, an unterminated array just past the end of the text. The
  // raw string of the first case spans two lines because a line comment needs a line end before
  // the closing brace.
  const Case cases[] = {
      {R"({"a": 1, "b": [1, 2,], // note
})", nullptr},
      {"/* lead */ [true, false, null, -0.5e+3, \"\\u00e9\\n\"] // end", nullptr},
      {deep_ok, nullptr},
      {"", "Invalid JSON: document is empty."},
      {"  \n\t ", "Invalid JSON: document is empty."},
      {"// only\n/* comments */", "Invalid JSON: document is empty."},
      {"{'a': 1}", "Invalid JSON: Single-quoted strings are not allowed on line 1 column 2"},
      {"['a']", "Invalid JSON: Single-quoted strings are not allowed on line 1 column 2"},
      {"{a: 1}", "Invalid JSON: Expected string for object property on line 1 column 2"},
      {"[1 2]", "Invalid JSON: Expected comma on line 1 column 4"},
      {"{\"a\": 1\n \"b\": 2}", "Invalid JSON: Expected comma on line 2 column 2"},
      {"0x1F", "Invalid JSON: Hexadecimal numbers are not allowed on line 1 column 1"},
      {"[+1]", "Invalid JSON: Unary plus on numbers is not allowed on line 1 column 2"},
      {"1 2", "Invalid JSON: Text cannot contain more than one JSON value on line 1 column 3"},
      {too_deep, "Invalid JSON: Maximum nesting depth exceeded on line 1 column 513"},
      {"[1,,]", "Invalid JSON: Unexpected token on line 1 column 4"},
      {"{\"é\": tru}", "Invalid JSON: Unexpected token on line 1 column 7"},
      {"\"abc", "Invalid JSON: Unterminated string literal on line 1 column 1"},
      {"[1 /* open", "Invalid JSON: Unterminated comment on line 1 column 4"},
      {"{\"a\" 1}", "Invalid JSON: Expected colon on line 1 column 6"},
      {"[01]", "Invalid JSON: Leading zeros are not allowed on line 1 column 2"},
      {"[1.]", "Invalid JSON: Expected digit on line 1 column 4"},
      {"\"\\x\"", "Invalid JSON: Invalid escape on line 1 column 2"},
      {"[1,", "Invalid JSON: Unterminated array on line 1 column 4"},
  };
  for (const Case& c : cases) {
    auto got = validate_json_text(c.text);
    if (c.expected) {
      EXPECT_EQ(got.value_or("(valid)"), c.expected) << c.text;
    } else {
      // The message is dereferenced only when the expectation fails, which is when there is one.
      EXPECT_FALSE(got) << c.text << ": " << *got;
    }
  }
}

// Runs bodies with a context of their own.
struct BodyRun {
  std::atomic<bool> cancelled{false};
  TransformationOutcome run(TransformationOutcome (*body)(TransformationContext&), std::string_view text) {
    TransformationContext ctx{text, cancelled};
    return body(ctx);
  }
};

// Turns an outcome into "replace[output] message level", "show message level" or "fail message". A
// replacement may lack its message or level, and a hyphen then takes the place. Since the kind
// comes first, a shown message can never be taken for a failure with the same words.
std::string describe(const TransformationOutcome& o) {
  if (auto* r = std::get_if<ReplaceText>(&o)) {
    return "replace[" + r->output + "] " + r->message.value_or("-") + " " + (r->level ? level_name(*r->level) : "-");
  }
  if (auto* s = std::get_if<ShowMessage>(&o)) return "show " + s->message + " " + level_name(s->level);
  return "fail " + std::get<Failure>(o).message;
}

using Body = TransformationOutcome (*)(TransformationContext&);

// The id must name a known transformation, because the index is dereferenced unconditionally.
TransformationOutcome by_id(TransformationContext& ctx, std::string_view id) {
  return run_transformation_body(*transformation_index(id), ctx);
}

struct BodyCase {
  const char* id;
  std::string text;
  std::string expected;
};

// The context is built from the case's text and a flag that is never set, and both live until the
// body has returned. The id and the text are printed on a mismatch, since many cases share a
// message.
void check_cases(std::initializer_list<BodyCase> cases) {
  for (const BodyCase& c : cases) {
    std::atomic<bool> cancelled{false};
    TransformationContext ctx{c.text, cancelled};
    EXPECT_EQ(describe(by_id(ctx, c.id)), c.expected) << c.id << " on [" << c.text << "]";
  }
}

// Characters are code points, so "e" with a combining accent and CR LF count as 4. A line end
// closes a line without opening another: "word\n" is one line and "word\n\n" two. Words are split
// at Unicode whitespace too, such as the no-break space, U+3000 and U+2028. A count of one takes
// the singular.
TEST(CountingBodies, CountCharactersLinesAndWords) {
  check_cases({
      {"stats.count-characters", "", "show 0 characters info"},
      {"stats.count-characters", "\xC3\xA9", "show 1 character info"},
      {"stats.count-characters", "\xF0\x9F\x98\x80", "show 1 character info"},
      {"stats.count-characters", "e\xCC\x81\r\n", "show 4 characters info"},
      {"stats.count-lines", "", "show 0 lines info"},
      {"stats.count-lines", "word", "show 1 line info"},
      {"stats.count-lines", "word\n", "show 1 line info"},
      {"stats.count-lines", "word\n\n", "show 2 lines info"},
      {"stats.count-lines", "\n", "show 1 line info"},
      {"stats.count-lines", "a\nb", "show 2 lines info"},
      {"stats.count-words", "  hello,   world  ", "show 2 words info"},
      {"stats.count-words", "  \n \n", "show 0 words info"},
      {"stats.count-words", "a\xC2\xA0" "b", "show 2 words info"},
      {"stats.count-words", "one", "show 1 word info"},
      {"stats.count-words", "x\xE3\x80\x80y\xE2\x80\xA8z", "show 3 words info"},
  });
}

// Lines are compared exactly, so a different case or a trailing space makes a different line, and
// blank lines count as duplicates of each other. When something is removed, CR LF becomes LF. A
// text without a final line end does not gain one: "a\na" gives "a".
TEST(CountingBodies, RemoveDuplicateLinesKeepsFirstOccurrences) {
  check_cases({
      {"text.remove-duplicate-lines", "b\na\nb\na\n", "replace[b\na\n] Removed 2 duplicate lines. success"},
      {"text.remove-duplicate-lines", "a\nA\n", "replace[a\nA\n] No duplicate lines found. info"},
      {"text.remove-duplicate-lines", "x\n\n\ny\n\n", "replace[x\n\ny\n] Removed 2 duplicate lines. success"},
      {"text.remove-duplicate-lines", "a\na", "replace[a] Removed 1 duplicate line. success"},
      {"text.remove-duplicate-lines", "a \na\n", "replace[a \na\n] No duplicate lines found. info"},
      {"text.remove-duplicate-lines", "a\r\nb\r\na\r\n", "replace[a\nb\n] Removed 1 duplicate line. success"},
      {"text.remove-duplicate-lines", "", "replace[] No duplicate lines found. info"},
  });
}

// Deep nesting makes formatted output grow with the square of the depth: 100,000 XML levels asked for
// 21 GB. The test sets a small limit; the program's is 1 GiB.
TEST(OutputLimit, ARunPastTheLimitFailsInsteadOfGrowing) {
  // Builds depth opening pieces followed by as many closing ones, so the input grows only in step
  // with the depth while its formatted form grows with the square.
  auto nested = [](int depth, const char* open, const char* close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  const Json eight = {{"indentConfig", {{"indentMode", "spaces"}, {"indentSize", 8}}}};
  // The very wide indent pushes a shallow text past the limit: 50 levels need about 2 * (1 + ... +
  // 49) * 1000 bytes of indent, some 2.4 million, against a limit of 1,048,576. At 8 spaces the
  // same text stays near 20,000.
  const Json wide = {{"indentConfig", {{"indentMode", "spaces"}, {"indentSize", 1000}}}};
  // Null params mean that the body runs without any, and limit is in bytes.
  struct Case {
    const char* id;
    std::string text;
    const Json* params;
    std::size_t limit;
    const char* expected;  // the message of the outcome
  };
  // The message names 1 GiB whatever limit the case sets, because its wording is fixed. The last
  // two cases pin the boundary: 1000 escaped quotes make 2000 bytes, which pass at a limit of 2000
  // and fail at 1999.
  const Case cases[] = {
      {"xml.format", nested(3000, "<e>", "</e>"), nullptr, 1 << 20, "fail The output exceeds the 1 GiB limit."},
      {"xml.format", nested(20, "<e>", "</e>"), nullptr, 1 << 20, "Formatted XML."},
      {"json.format", nested(500, "[", "]"), &eight, 1 << 20, "fail The output exceeds the 1 GiB limit."},
      {"json.format", nested(20, "[", "]"), &eight, 1 << 20, "Formatted JSON."},
      {"json.sort-keys", nested(50, "[", "]"), &wide, 1 << 20, "fail The output exceeds the 1 GiB limit."},
      {"json.sort-keys", nested(50, "[", "]"), &eight, 1 << 20, "Sorted JSON keys."},
      // Bodies without a check of their own meet the same limit on their result.
      {"text.add-slashes", std::string(1000, '"'), nullptr, 1999, "fail The output exceeds the 1 GiB limit."},
      {"text.add-slashes", std::string(1000, '"'), nullptr, 2000, "Added slashes."},
  };
  for (const Case& c : cases) {
    std::atomic<bool> cancelled{false};
    TransformationContext ctx{c.text, cancelled, c.params};
    // Has to be set before the body runs, as the limit is read from the context.
    ctx.output_limit = c.limit;
    const TransformationOutcome outcome = by_id(ctx, c.id);
    const auto* replaced = std::get_if<ReplaceText>(&outcome);
    // For a replacement only the message is compared, which keeps the long output out of the
    // table. Failures go through describe and carry the word "fail", so the two cannot be
    // confused.
    EXPECT_EQ(replaced ? replaced->message.value_or("-") : describe(outcome), c.expected) << c.id << " " << c.limit;
  }
}

// The text contains no URL, so security.url-defang must report the cancellation and not its
// message for unchanged text.
TEST(CountingBodies, CancelledBeforeTheStartFails) {
  for (std::string_view id : {"stats.count-characters", "stats.count-lines", "stats.count-words",
                              "text.remove-duplicate-lines", "convert.hex-to-decimal", "security.url-defang"}) {
    std::atomic<bool> cancelled{true};
    TransformationContext ctx{"a\na\n", cancelled};
    EXPECT_EQ(describe(by_id(ctx, id)), "fail Transformation cancelled.") << id;
  }
}

// Each line is converted by itself, and a line that does not parse stays as it was, spaces
// included. A converted line loses the spaces around it but keeps its line end, as "-5\r\n" shows.
// If no line changes, the message says that the lines are already in the target base.
TEST(NumberBaseBodies, ConvertLineByLine) {
  // 128 ones are 2^128 - 1, the largest unsigned value, written out in u128_max. The case with one
  // more digit no longer fits and has to be left alone.
  const std::string ones(128, '1');
  const std::string u128_max = "340282366920938463463374607431768211455";
  // Decimal input is limited to the signed 128-bit range, and this is its lower end, -2^127. Its
  // magnitude does not fit in the signed type, yet the result must be a minus, a one and 127
  // zeros. The next lower number is left unchanged.
  const std::string i128_min = "-170141183460469231731687303715884105728";
  // Signs have their limits: a minus may stand before hex digits but not before 0x, so -1F becomes
  // -31 and -0x1F stays. After a minus one plus is still accepted, which turns -+1 into -1.
  check_cases({
      {"convert.decimal-to-binary", "10\n-5\r\n+3\n0\nhello", "replace[1010\n-101\r\n11\n0\nhello] Converted decimal to binary. success"},
      {"convert.decimal-to-binary", "  42  \n   \n", "replace[101010\n   \n] Converted decimal to binary. success"},
      {"convert.decimal-to-binary", i128_min, "replace[-1" + std::string(127, '0') + "] Converted decimal to binary. success"},
      {"convert.decimal-to-binary", "-170141183460469231731687303715884105729", "replace[-170141183460469231731687303715884105729] Lines are already in binary. info"},
      {"convert.decimal-to-binary", "1_000\n1.5\n+\n0x10", "replace[1_000\n1.5\n+\n0x10] Lines are already in binary. info"},
      {"convert.decimal-to-hex", "255\n-255\n1 000\n", "replace[FF\n-FF\n1 000\n] Converted decimal to hex. success"},
      {"convert.binary-to-decimal", "1010\n-1010\n0b1010\n102", "replace[10\n-10\n0b1010\n102] Converted binary to decimal. success"},
      {"convert.binary-to-decimal", ones, "replace[" + u128_max + "] Converted binary to decimal. success"},
      {"convert.binary-to-decimal", "1" + ones, "replace[1" + ones + "] Lines are already decimal. info"},
      {"convert.binary-to-decimal", "-0\n-+1", "replace[-0\n-1] Converted binary to decimal. success"},
      {"convert.hex-to-decimal", "0xFF\nff\n0X1a\n-1F", "replace[255\n255\n26\n-31] Converted hex to decimal. success"},
      {"convert.hex-to-decimal", "-0x1F\n0xG\nwords only", "replace[-0x1F\n0xG\nwords only] Lines are already decimal. info"},
      {"convert.hex-to-decimal", "\xE3\x80\x80" "10\xC2\xA0", "replace[16] Converted hex to decimal. success"},
      {"convert.decimal-to-hex", "", "replace[] Lines are already hex. info"},
  });
}

// Defanging rewrites every dot, even the one that ends a sentence, and finds the scheme in any
// case and without "://" after it. The text that ends in "htt" checks a match cut short by the end
// of the input. Refanging looks for the scheme letters anywhere, even inside a word, so hXXpSend
// becomes httpSend, and always writes them in small letters.
TEST(UrlDefangBodies, RewriteThePatterns) {
  check_cases({
      {"security.url-defang", "https://a.b/c.d", "replace[hXXps[://]a[.]b/c[.]d] Defanged URLs. success"},
      {"security.url-defang", "HTTP://A.B", "replace[hXXp[://]A[.]B] Defanged URLs. success"},
      {"security.url-defang", "The end.", "replace[The end[.]] Defanged URLs. success"},
      {"security.url-defang", "no links here", "replace[no links here] No URLs to defang. info"},
      {"security.url-defang", "ends with htt", "replace[ends with htt] No URLs to defang. info"},
      {"security.url-defang", "\xC3\xA9http\xE2\x82\xAC.", "replace[\xC3\xA9hXXp\xE2\x82\xAC[.]] Defanged URLs. success"},
      {"security.url-refang", "hXXp[://]A[.]B", "replace[http://A.B] Refanged URLs. success"},
      {"security.url-refang", "HXXPS[://]x[.]y", "replace[https://x.y] Refanged URLs. success"},
      {"security.url-refang", "hXXPs://x HxxPS:1 hXXpSend hxxps", "replace[https://x https:1 httpSend https] Refanged URLs. success"},
      {"security.url-refang", "a [.] b", "replace[a . b] Refanged URLs. success"},
      {"security.url-refang", "plain text.", "replace[plain text.] No defanged URLs found. info"},
      {"security.url-refang", "\xC3\xA9[.]\xE2\x82\xAC", "replace[\xC3\xA9.\xE2\x82\xAC] Refanged URLs. success"},
  });
}

// The callback collects what would be sent, so both the values and their number can be checked.
TEST(RunConventions, ProgressIsSentAboutOncePerPercent) {
  std::atomic<bool> cancelled{false};
  std::vector<std::pair<uint32_t, uint32_t>> sent;
  TransformationContext ctx{"", cancelled, nullptr, [&](uint32_t c, uint32_t t) { sent.emplace_back(c, t); }};
  const ProgressSteps three = progress_steps(3);
  maybe_report_progress(ctx, three, 3);
  EXPECT_EQ(sent, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 3}}));
  sent.clear();
  // The context remembers the last report, and without this reset the second series would start
  // from what the first part left behind.
  ctx.last_reported = 0;
  const ProgressSteps steps = progress_steps(1000);  // step 10
  // Goes in steps of 4 so that the calls do not land on every multiple of 10.
  for (uint32_t at = 0; at <= 1000; at += 4) maybe_report_progress(ctx, steps, at);
  // front() and sent[1] below need entries to read, so an empty list has to end the test here.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), (std::pair<uint32_t, uint32_t>{0, 1000}));
  // After the report at 0, the values 4 and 8 are less than one step of 10 further on. 12 is the
  // first that is far enough.
  EXPECT_EQ(sent[1].first, 12u);
  // A total of 1000 in steps of 10 allows at most 100 reports after the one at 0.
  EXPECT_LE(sent.size(), 101u);
  // A total of zero is raised to one, so the receiver never has a zero total to divide by.
  EXPECT_EQ(progress_steps(0).total, 1u);
}

// The message is chosen by comparing input and output: equal texts give the second message at info
// level, different ones the first at success level. A cancel that arrives after the output is
// ready still turns it into a failure.
TEST(RunConventions, ChooseMessageComparesWholeTexts) {
  EXPECT_EQ(describe(choose_transformation_message("ABC", "ABC", "Converted.", "Already.")), "replace[ABC] Already. info");
  EXPECT_EQ(describe(choose_transformation_message("abc", "ABC", "Converted.", "Already.")),
            "replace[ABC] Converted. success");
  std::atomic<bool> cancelled{true};
  TransformationContext ctx{"abc", cancelled};
  EXPECT_EQ(describe(transformation_outcome(ctx, "ABC", "Converted.", "Already.")), "fail Transformation cancelled.");
  EXPECT_EQ(describe(transformation_output_unless_cancelled(ctx, "3 words", TransformationLevel::Info)),
            "fail Transformation cancelled.");
}

// The result holds either the number or a complete error message, into which the second argument
// is put as the name of the value. Whitespace is trimmed first, so a blank text is reported as
// empty and not as an invalid digit. The smallest 64-bit value must parse, although its magnitude
// has no positive counterpart.
TEST(RunConventions, ParseDecimalInteger) {
  EXPECT_EQ(std::get<int64_t>(parse_decimal_integer("  42 ", "seconds")), 42);
  EXPECT_EQ(std::get<int64_t>(parse_decimal_integer("+7", "seconds")), 7);
  EXPECT_EQ(std::get<int64_t>(parse_decimal_integer("-9223372036854775808", "x")), INT64_MIN);
  EXPECT_EQ(std::get<std::string>(parse_decimal_integer("4 2", "seconds")),
            "Invalid seconds: invalid digit found in string");
  EXPECT_EQ(std::get<std::string>(parse_decimal_integer("  ", "seconds")),
            "Invalid seconds: cannot parse integer from empty string");
  EXPECT_EQ(std::get<std::string>(parse_decimal_integer("9223372036854775808", "ms")),
            "Invalid ms: number too large to fit in target type");
}

// An empty text has no chunks at all, and a text of exactly one chunk size must not leave an empty
// second one.
TEST(ResultChunks, CutAt4MiBOnCharacterBoundaries) {
  EXPECT_TRUE(result_chunks("").empty());
  const std::string exact(kChunkSize, 'a');
  EXPECT_EQ(result_chunks(exact).size(), 1u);
  const std::string one_more(kChunkSize + 1, 'a');
  auto two = result_chunks(one_more);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].size(), 1u);
  // Byte 4,194,304 is the second byte of "é": the first chunk takes it.
  std::string straddling(kChunkSize - 1, 'a');
  // A cut inside a character moves forward to its end, so a chunk can be slightly larger than
  // kChunkSize, and a buffer for one must allow for that.
  straddling += "\xC3\xA9tail";
  auto cut = result_chunks(straddling);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].size(), kChunkSize + 1);
  EXPECT_EQ(cut[1], "tail");
}

// Sends requests to the transformation commands of a headless app. The app and the tests share one
// registry and one event recorder, so a test can see both which runs are active and what was sent.
class TransformationCommandTest : public ::testing::Test {
 protected:
  // The commands find the registry through the app, so it must be handed over before the first
  // request. A refusal stops the test.
  void SetUp() override { ASSERT_TRUE(app->manage(registry)); }

  // Throws for an unknown name, which fails the test that asked, as there would be no command to
  // return.
  const Command& command(std::string_view name) {
    for (const Command& c : transform_commands()) {
      if (c.name == name) return c;
    }
    throw std::runtime_error("no command");
  }

  // Waits for the answer before returning. That also keeps the local slot alive for as long as the
  // command may still write to it.
  Answer call(const std::string& name, Json args) {
    AnswerSlot slot;
    run_command(command(name), *app, make_request(name, std::move(args), slot));
    return slot.wait();
  }

  // Wraps the request with a channel number, because the command does not accept a call without
  // onEvent. The chunk test expects to see the 7 again on its messages.
  Answer execute(Json request) {
    return call("execute_transformation", Json{{"request", std::move(request)}, {"onEvent", {{"__tarnwickChannel", 7}}}});
  }

  // Returns the messages as text, so that a comparison also covers the order of their keys.
  std::vector<std::string> channel() const {
    std::vector<std::string> out;
    for (const auto& m : events->channel_messages()) out.push_back(m.message.dump());
    return out;
  }

  std::size_t registered() { return registry->running_count(); }

  // Members are initialised in the order of declaration, so the recorder must stay above the app
  // that is built with it.
  std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
  std::unique_ptr<App> app = make_headless_app(events);
  std::shared_ptr<TransformationRegistry> registry = std::make_shared<TransformationRegistry>();
};

// Each fault must name the argument and its cause. None may leave an entry in the registry or send
// an event, which is checked once at the end for all requests together.
TEST_F(TransformationCommandTest, BadRequestsFailWithoutARun) {
  const std::string prefix = "Invalid arguments for command execute_transformation: key request: ";
  struct Case {
    Json request;
    std::string cause;
  };
  // A request may also be an array, read by position as actionId, text, requestId and params. A
  // short array lacks the field at the first empty position, and a fifth element is one too many.
  // Values inside params are checked even for stats.count-words, which does not indent anything.
  const Case cases[] = {
      {Json{{"text", "x"}}, "missing field `actionId`"},
      {Json{{"actionId", "text.trim"}}, "missing field `text`"},
      {Json{{"actionId", 5}, {"text", "x"}}, "invalid type: integer `5`, expected a string"},
      {Json{{"actionId", "stats.count-words"}, {"text", "x"}, {"requestId", -1}},
       "invalid type: integer `-1`, expected u64"},
      {Json{{"actionId", "stats.count-words"}, {"text", "x"}, {"params", {{"indentConfig", {{"indentSize", 2}}}}}},
       "missing field `indentMode`"},
      {Json{{"actionId", "stats.count-words"},
            {"text", "x"},
            {"params", {{"indentConfig", {{"indentMode", "tab"}, {"indentSize", 2.5}}}}}},
       "invalid type: floating point `2.5`, expected u32"},
      {Json::array({"stats.count-words"}), "missing field `text`"},
      {Json::array({"stats.count-words", "x", 1, nullptr, 5}),
       "invalid length 5, expected struct ExecuteTransformationRequest with 4 elements"},
  };
  for (const Case& c : cases) {
    Answer a = execute(c.request);
    ASSERT_TRUE(a.is_error()) << c.request;
    EXPECT_EQ(a.json.get<std::string>(), prefix + c.cause + ".") << c.request;
  }
  // Ids are matched with their case. The message lists the known ones, so only its start and its
  // end are compared.
  Answer wrong_case = execute(Json{{"actionId", "Stats.Count-Words"}, {"text", "x"}});
  ASSERT_TRUE(wrong_case.is_error());
  const std::string message = wrong_case.json.get<std::string>();
  // rfind with position 0 tests only whether the message starts with this text.
  EXPECT_EQ(message.rfind(prefix + "unknown variant `Stats.Count-Words`, expected one of `json.format`, `json.minify`, ", 0), 0u)
      << message;
  EXPECT_NE(message.find("`stats.count-lines`, `stats.count-words`."), std::string::npos);
  EXPECT_TRUE(call("execute_transformation", Json{{"request", {{"actionId", "text.trim"}, {"text", "x"}}}}).is_error());
  // These requests are given as text because a Json object keeps one value for each key and could
  // not hold the repetition. The second one shows that nested objects are checked too.
  const std::pair<const char*, const char*> repeated[] = {
      {R"({"request":{"actionId":"stats.count-words","text":"x","actionId":"stats.count-lines"},"onEvent":{"__tarnwickChannel":1}})",
       "actionId"},
      {R"({"request":{"actionId":"stats.count-words","text":"x","params":{"indentConfig":{"indentMode":"tab","indentMode":"tab"}}},"onEvent":{"__tarnwickChannel":1}})",
       "indentMode"},
  };
  for (auto [body, member] : repeated) {
    AnswerSlot slot;
    run_command(command("execute_transformation"), *app, make_request_from_text("execute_transformation", body, slot));
    Answer a = slot.wait();
    ASSERT_TRUE(a.is_error()) << body;
    EXPECT_EQ(a.json.get<std::string>(), prefix + "duplicate field `" + member + "`.");
  }
  EXPECT_EQ(registered(), 0u);
  EXPECT_TRUE(channel().empty());
}

// The answers are compared as dumped text, since comparing Json objects would not notice a change
// in the order of their keys.
TEST_F(TransformationCommandTest, AnswersAndEventsKeepTheirKeyOrder) {
  Answer shown = execute(Json::array({"stats.count-words", "two words"}));
  ASSERT_FALSE(shown.is_error()) << shown.json;
  EXPECT_EQ(shown.json.dump(), R"({"kind":"show-message","message":"2 words","level":"info"})");

  // The answer carries only the number of chunks, while the text itself goes through the channel.
  // The indent mode "detect" is accepted without an indentSize.
  Answer replaced = execute(Json{{"actionId", "security.url-defang"},
                                 {"text", "http://a.b"},
                                 {"requestId", 3},
                                 {"params", {{"indentConfig", {{"indentMode", "detect"}}}}}});
  ASSERT_FALSE(replaced.is_error()) << replaced.json;
  EXPECT_EQ(replaced.json.dump(), R"({"kind":"replace-text","chunkCount":1,"message":"Defanged URLs.","level":"success"})");
  EXPECT_EQ(channel(), (std::vector<std::string>{R"({"type":"chunk","index":0,"text":"hXXp[://]a[.]b"})"}));

  Answer empty = execute(Json{{"actionId", "convert.hex-to-decimal"}, {"text", ""}});
  EXPECT_EQ(empty.json.dump(), R"({"kind":"replace-text","chunkCount":0,"message":"Lines are already decimal.","level":"info"})");
  EXPECT_EQ(channel().size(), 1u);  // no chunk for an empty result
  EXPECT_EQ(registered(), 0u);
}

// Only members that the request knows may not be repeated. The member note is unknown, so its
// second value must not cause an error.
TEST_F(TransformationCommandTest, OtherMembersAreIgnoredEvenWhenRepeated) {
  AnswerSlot slot;
  run_command(command("execute_transformation"), *app,
              make_request_from_text("execute_transformation",
                                     R"({"request":{"actionId":"stats.count-lines","note":1,"note":2,"text":"a\nb"},)"
                                     R"("onEvent":{"__tarnwickChannel":2}})",
                                     slot));
  Answer a = slot.wait();
  ASSERT_FALSE(a.is_error()) << a.json;
  EXPECT_EQ(a.json.dump(), R"({"kind":"show-message","message":"2 lines","level":"info"})");
}

TEST_F(TransformationCommandTest, LargeResultsArriveIn4MiBChunksInOrder) {
  // Two full chunks and 10 bytes more, so the last chunk has to be cut short.
  std::string text(2 * kChunkSize + 10, 'x');
  Answer a = execute(Json{{"actionId", "security.url-refang"}, {"text", text}});
  ASSERT_FALSE(a.is_error()) << a.json;
  EXPECT_EQ(a.json.dump(), R"({"kind":"replace-text","chunkCount":3,"message":"No defanged URLs found.","level":"info"})");
  auto messages = events->channel_messages();
  // The loop and messages[2] below rely on this count, so a wrong one ends the test.
  ASSERT_EQ(messages.size(), 3u);
  std::string joined;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].channel, 7u);
    EXPECT_EQ(messages[i].message["index"], i);
    joined += messages[i].message["text"].get<std::string>();
  }
  EXPECT_EQ(messages[2].message["text"].get<std::string>().size(), 10u);
  // Joining the chunks in the order of arrival must give back the whole text, with nothing lost or
  // doubled at the cuts.
  EXPECT_EQ(joined, text);
}

// One list records both kinds of event, so their order relative to each other can be seen. Current
// and total are both 3, the length of "abc".
TEST_F(TransformationCommandTest, ProgressEventsComeBeforeTheResultsChunks) {
  Answer a = execute(Json{{"actionId", "encoding.gzip-to-base64"}, {"text", "abc"}});
  ASSERT_FALSE(a.is_error()) << a.json;
  EXPECT_EQ(channel(), (std::vector<std::string>{R"({"type":"progress","current":3,"total":3})",
                                                 R"({"type":"chunk","index":0,"text":"H4sIAAAAAAAA/0tMSgYAwkEkNQMAAAA="})"}));
}

// Cancelling an id without a run is no error and answers null, but leaving out the id is one.
TEST_F(TransformationCommandTest, CancelStopsARunningTransformation) {
  EXPECT_EQ(call("cancel_transformation", Json{{"requestId", 99}}).json, nullptr);  // no such run
  EXPECT_TRUE(call("cancel_transformation", Json::object()).is_error());

  // Distinct lines: the walk takes long enough that the cancel lands inside it.
  std::string text;
  for (int i = 0; i < 3'000'000; ++i) text += std::to_string(i) + "\n";
  // The call is made without waiting, so the slot has to stay in scope until wait() has returned.
  AnswerSlot slot;
  run_command(command("execute_transformation"), *app,
              make_request("execute_transformation",
                           Json{{"request", {{"actionId", "text.remove-duplicate-lines"}, {"text", std::move(text)}}},
                                {"onEvent", {{"__tarnwickChannel", 1}}}},
                           slot));
  while (registered() == 0 && !slot.ready()) std::this_thread::yield();
  // The request gave no requestId and is registered under 0, so this cancels it. The loop above
  // first waits for its entry, because a cancel sent too early would find nothing to stop. It also
  // ends when the answer is already there, so a quick run cannot hang the test.
  EXPECT_EQ(call("cancel_transformation", Json{{"requestId", 0}}).json, nullptr);
  Answer a = slot.wait();
  ASSERT_TRUE(a.is_error());
  EXPECT_EQ(a.json.get<std::string>(), "Transformation cancelled.");
  // A cancelled run must not send part of its result.
  EXPECT_TRUE(channel().empty());
  EXPECT_EQ(registered(), 0u);
}

// An id can be taken over while the earlier run is still ending. If that run cleared the entry by
// id alone, the newer run could no longer be cancelled.
TEST_F(TransformationCommandTest, AFinishingRunRemovesOnlyItsOwnEntry) {
  std::string text;
  for (int i = 0; i < 3'000'000; ++i) text += std::to_string(i) + "\n";
  AnswerSlot slot;
  run_command(command("execute_transformation"), *app,
              make_request("execute_transformation",
                           Json{{"request", {{"actionId", "text.remove-duplicate-lines"}, {"text", std::move(text)},
                                             {"requestId", 4}}},
                                {"onEvent", {{"__tarnwickChannel", 1}}}},
                           slot));
  while (registered() == 0 && !slot.ready()) std::this_thread::yield();
  // A second run takes id 4 while the first still runs; the first then ends.
  registry->cancel(4);
  // Stands for the second run: it replaces the entry for id 4 and keeps a handle whose flag can be
  // read later.
  auto newer = registry->start(4);
  // The first run must have ended, and so done its clean-up, before the next cancel is sent.
  slot.wait();
  EXPECT_EQ(call("cancel_transformation", Json{{"requestId", 4}}).json, nullptr);
  // The flag is set only if the entry for id 4 still belonged to the newer run when the cancel
  // came. The command's null answer would be the same without any entry, so it proves nothing by
  // itself.
  EXPECT_TRUE(newer->cancelled.load());
}

}  // namespace
}  // namespace tw::transform
