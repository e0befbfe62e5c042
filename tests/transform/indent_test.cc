/*
 * Checks three layers of indentation handling: detection from text, the choice made from request
 * parameters, and the answer a command gives as JSON. The first two tests compare IndentOptions,
 * written as tabs flag and width. The last builds a headless app and goes through the command
 * dispatcher, so it also pins the shape of the JSON answer and of its errors.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless.h"
#include "transform/indent.h"

namespace tw::transform {
namespace {

std::string repeat(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line;
  return out;
}

TEST(DetectIndentation, JudgesTheFirstThousandLines) {
  struct Case {
    const char* name;
    std::string text;
    IndentOptions expected;
  };
  const Case cases[] = {
      {"empty", "", {false, 2}},
      {"no indentation", "a\nb\nc\n", {false, 2}},
      {"0 2 4 2 0", "a\n  b\n    c\n  d\ne\n", {false, 2}},
      {"0 4 8", "a\n    b\n        c\n", {false, 4}},
      {"crlf lines", "a\r\n    b\r\n        c\r\n", {false, 4}},
      {"tie goes to tabs", "a\n\tb\n\tc\n\td\n  e\n  f\n  g\n", {true, 1}},
      {"more space lines", "a\n\tb\nc\n  d\n  e\n", {false, 2}},
      {"only comments indented", "a\n    // note\n        /* more */\nb\n", {false, 2}},
      {"one space never counts", "a\n b\n c\n", {false, 2}},
      {"blank lines keep the base", "a\n\n    b\n", {false, 4}},
      {"mixed indentation breaks the base", "a\n \tb\n    c\n", {false, 2}},
      {"no-break space is white space", "a\n\u00a0\u00a0b\n    c\n", {false, 2}},
      {"later lines ignored", repeat("x\n", 1000) + repeat("a\n    b\n", 50), {false, 2}},
      {"limit counts skipped lines", repeat("\n", 999) + "a\n    b\n", {false, 2}},
      {"within the limit", repeat("\n", 997) + "a\n    b\n", {false, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_indentation(c.text), c.expected) << c.name;
}

TEST(ResolveIndentOptions, ReadsTheRequestedMode) {
  const std::string stepped = "a\n    b\n        c\n";
  struct Case {
    Json params;
    IndentOptions expected;
  };
  // Mode names are case-sensitive: "Tab" falls back to two spaces and its size 4 is ignored. A tab
  // size of 0 is raised to 1. In detect mode the requested 8 loses to the 4 found in the stepped
  // text.
  const Case cases[] = {
      {Json(nullptr), {false, 2}},
      {Json::object(), {false, 2}},
      {Json{{"indentConfig", {{"indentMode", "Tab"}, {"indentSize", 4}}}}, {false, 2}},
      {Json{{"indentConfig", {{"indentMode", "tab"}, {"indentSize", 0}}}}, {true, 1}},
      {Json{{"indentConfig", {{"indentMode", "spaces"}, {"indentSize", 8}}}}, {false, 8}},
      {Json{{"indentConfig", {{"indentMode", "spaces"}}}}, {false, 2}},
      {Json{{"indentConfig", {{"indentMode", "detect"}, {"indentSize", 8}}}}, {false, 4}},
      {Json{{"indentConfig", {{"indentMode", ""}}}}, {false, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_indent_options(&c.params, stepped), c.expected) << c.params.dump();
  // A null pointer means no parameters at all, unlike the first table row, which passes a pointer
  // to a JSON null.
  EXPECT_EQ(resolve_indent_options(nullptr, stepped), (IndentOptions{false, 2}));
}

TEST(EditorDetectIndentCommand, AnswersThroughTheDispatcher) {
  auto app = make_headless_app();
  CallResult tabs = call_command(*app, "editor_detect_indent", {{"content", "a\n\tb\n\t\tc\n"}});
  ASSERT_TRUE(tabs.handled);
  EXPECT_EQ(tabs.answer.json.dump(), R"({"useTabs":true,"width":1})");

  CallResult spaces = call_command(*app, "editor_detect_indent", {{"content", "a\n    b\n"}});
  EXPECT_EQ(spaces.answer.json.dump(), R"({"useTabs":false,"width":4})");

  // Content that is absent and content of the wrong type must both give an error whose text names
  // the command.
  for (const Json& args : {Json::object(), Json{{"content", 3}}}) {
    CallResult bad = call_command(*app, "editor_detect_indent", args);
    ASSERT_TRUE(bad.answer.is_error()) << args.dump();
    EXPECT_NE(bad.answer.json.get<std::string>().find("editor_detect_indent"), std::string::npos);
  }
}

}  // namespace
}  // namespace tw::transform
