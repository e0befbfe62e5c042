/*
 * Checks the TypeScript declaration built from strict JSON and how it is passed to a formatter.
 * The formatter is a callback given to json_to_typescript, so the tests supply small lambdas in
 * its place. One lambda returns nothing, which exposes the declaration as built; the others record
 * their arguments, return formatted text or report an error.
 */
#include "transform/json_typescript.h"

#include <gtest/gtest.h>

#include "outcome_text.h"

namespace tw::transform {
namespace {

// A formatter that changes nothing, so the body answers with the declaration as built.
TransformationOutcome unformatted(std::string_view text) {
  std::atomic<bool> cancelled{false};
  TransformationContext ctx{text, cancelled};
  // With neither text nor error in the result, the outcome is still a success that carries the
  // unformatted declaration.
  return json_to_typescript(ctx, [](std::string_view, std::string_view, IndentOptions) { return TypeScriptFormatting{}; });
}

TEST(JsonTypeScript, DeclarationsBeforeFormatting) {
  const std::string done = " Generated TypeScript from JSON. success";
  struct Case {
    std::string text;
    std::string expected;
  };
  // An object at the top becomes an interface, other values a type alias. Element types form a
  // union in order of first appearance without repeats: [1,"a",1,true] gives number | string |
  // boolean, and two objects of the same shape give one member. An empty array has unknown
  // elements. Keys stay bare when made of ASCII letters, digits, _ or $ without a leading digit,
  // as with $ref; "2nd", the empty key and the accented key are quoted.
  const Case cases[] = {
      {R"({"id":1,"name":"x","tags":["a","b"],"meta":null})",
       "replace[export interface Root {id: number;name: string;tags: Array<string>;meta: null;}]" + done},
      {"[1,\"a\",1,true]", "replace[export type Root = Array<number | string | boolean>;]" + done},
      {R"([{"a":1},{"a":2},{"b":"x"}])", "replace[export type Root = Array<{a: number;} | {b: string;}>;]" + done},
      {"[[1],[2.5],[]]", "replace[export type Root = Array<Array<number> | Array<unknown>>;]" + done},
      {"[]", "replace[export type Root = Array<unknown>;]" + done},
      {"\"x\"", "replace[export type Root = string;]" + done},
      {"\r\n{}\r\n", "replace[export interface Root {}]" + done},
      {"{\"first-name\":1,\"2nd\":2,\"\":3,\"caf\xC3\xA9\":4,\"_id\":5,\"$ref\":6,\"camelCase\":7,\"a b\":{\"q\\\"\":true}}",
       "replace[export interface Root {\"first-name\": number;\"2nd\": number;\"\": number;\"caf\xC3\xA9\": number;"
       "_id: number;$ref: number;camelCase: number;\"a b\": {\"q\\\"\": boolean;};}]" + done},
      {"export type Root = string;", "fail Invalid strict JSON: expected value at line 1 column 1"},
      {"{\"a\":1} // c", "fail Invalid strict JSON: trailing characters at line 1 column 9"},
      {"", "fail Invalid strict JSON: EOF while parsing a value at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::describe(unformatted(c.text)), c.expected) << c.text;
}

TEST(JsonTypeScript, HandsTheDeclarationToTheFormatterWithTheIndentation) {
  const Json tabs = Json::parse(R"({"indentConfig":{"indentMode":"tab"}})");
  std::atomic<bool> cancelled{false};
  TransformationContext ctx{"{\"a\":1}", cancelled, &tabs};
  std::string seen;
  auto outcome = json_to_typescript(ctx, [&](std::string_view source, std::string_view file, IndentOptions indent) {
    // Copies the views into one string, so the arguments can be compared after the call has
    // returned.
    seen = std::string(source) + " | " + std::string(file) + " | " + (indent.use_tabs ? "tabs" : "spaces");
    return TypeScriptFormatting{"export interface Root {\n\ta: number;\n}\n", std::nullopt};
  });
  EXPECT_EQ(seen, "export interface Root {a: number;} | generated.ts | tabs");
  EXPECT_EQ(testing::describe(outcome),
            "replace[export interface Root {\n\ta: number;\n}\n] Generated TypeScript from JSON. success");

  // An error from the formatter fails the whole transformation; the declaration is not handed back
  // unformatted in that case.
  auto failed = json_to_typescript(ctx, [](std::string_view, std::string_view, IndentOptions) {
    return TypeScriptFormatting{std::nullopt, "Expected '}'"};
  });
  EXPECT_EQ(testing::describe(failed), "fail Failed to format generated TypeScript: Expected '}'");
}

}  // namespace
}  // namespace tw::transform
