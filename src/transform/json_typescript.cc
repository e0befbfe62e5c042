/*
 * Turns a strict JSON document into a TypeScript declaration. The parsed value is walked
 * recursively into type text on a single line, with objects and arrays calling back into the same
 * walk, and a formatter supplied by the caller then lays that text out. One visit counter runs
 * through the walk so that cancellation is noticed at any depth, and a Failure from a nested value
 * is passed straight up.
 */
#include "transform/json_typescript.h"

#include <vector>

namespace tw::transform {
namespace {

constexpr uint64_t kVisitStride = 512;

// Bytes of non-ASCII characters match none of these ranges, so keys containing them end up quoted.
bool is_identifier_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

// Appends "name: type;" for each member.
std::optional<Failure> append_members(std::string& out, const JsonObject& object, const TransformationContext& ctx,
                                      uint64_t& visits) {
  // A failure leaves the members written so far in out; callers return at once and drop it. The
  // semicolon also follows the last member, so {"a":1} gives "a: number;".
  for (const auto& member : object.members()) {
    auto type = typescript_type_of(member.second, ctx, visits);
    if (auto* f = std::get_if<Failure>(&type)) return *f;
    out += typescript_property_name(member.first);
    out += ": ";
    out += std::get<std::string>(type);
    out += ';';
  }
  return std::nullopt;
}

}  // namespace

std::string typescript_property_name(std::string_view key) {
  // An empty key is never bare and comes out as a pair of quotes.
  bool bare = !key.empty() && is_identifier_start(key.front());
  for (std::size_t i = 1; bare && i < key.size(); ++i) {
    bare = is_identifier_start(key[i]) || (key[i] >= '0' && key[i] <= '9');
  }
  if (bare) return std::string(key);
  std::string quoted;
  append_json_string(quoted, key);
  return quoted;
}

std::variant<std::string, Failure> typescript_type_of(const JsonValue& value, const TransformationContext& ctx,
                                                      uint64_t& visits) {
  if (++visits % kVisitStride == 0) {
    if (auto f = ensure_not_cancelled(ctx)) return *f;
  }
  switch (value.kind()) {
    case JsonValue::Kind::Null: return std::string("null");
    case JsonValue::Kind::Boolean: return std::string("boolean");
    case JsonValue::Kind::String: return std::string("string");
    case JsonValue::Kind::Array: {
      const auto& items = value.as_array();
      // With no element to derive a type from, the element type is left as unknown.
      if (items.empty()) return std::string("Array<unknown>");
      // A vector with a linear search keeps first-appearance order: [1,"a",2] gives Array<number |
      // string>.
      std::vector<std::string> distinct;
      for (const JsonValue& item : items) {
        auto type = typescript_type_of(item, ctx, visits);
        if (auto* f = std::get_if<Failure>(&type)) return *f;
        std::string& text = std::get<std::string>(type);
        bool seen = false;
        // Types are compared as text, so two objects with the same members in a different order
        // count as two types.
        for (const std::string& d : distinct) seen = seen || d == text;
        if (!seen) distinct.push_back(std::move(text));
      }
      std::string out = "Array<";
      for (std::size_t i = 0; i < distinct.size(); ++i) {
        if (i > 0) out += " | ";
        out += distinct[i];
      }
      out += '>';
      return out;
    }
    case JsonValue::Kind::Object: {
      std::string out = "{";
      if (auto f = append_members(out, value.as_object(), ctx, visits)) return *f;
      out += '}';
      return out;
    }
    // The kinds not named above all map to number.
    default: return std::string("number");
  }
}

std::variant<std::string, Failure> typescript_declaration(const JsonValue& root, const TransformationContext& ctx) {
  uint64_t visits = 0;
  // Only the root object becomes an interface, and its members are written directly. Any other
  // root goes through the general walk: [1,2] gives "export type Root = Array<number>;".
  if (root.is_object()) {
    std::string out = "export interface Root {";
    if (auto f = append_members(out, root.as_object(), ctx, visits)) return *f;
    out += '}';
    return out;
  }
  auto type = typescript_type_of(root, ctx, visits);
  if (auto* f = std::get_if<Failure>(&type)) return *f;
  return "export type Root = " + std::get<std::string>(type) + ";";
}

TransformationOutcome json_to_typescript(TransformationContext& ctx, const TypeScriptFormatter& format) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  auto read = read_strict_json(ctx.text);
  if (auto* error = std::get_if<std::string>(&read)) return Failure{"Invalid strict JSON: " + *error};
  auto declaration = typescript_declaration(std::get<JsonValue>(read), ctx);
  if (auto* f = std::get_if<Failure>(&declaration)) return *f;
  // Detection looks at the JSON input, because the declaration is still one line and has no
  // indentation to measure.
  const IndentOptions indent = resolve_indent_options(ctx.params, ctx.text);
  TypeScriptFormatting formatted = format(std::get<std::string>(declaration), "generated.ts", indent);
  // Checked before the formatter's answer is used, so a run cancelled meanwhile reports the
  // cancellation and not a formatting error.
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  if (formatted.error) return Failure{"Failed to format generated TypeScript: " + *formatted.error};
  // No text and no error means the declaration was already laid out as wanted, so it is the output
  // itself.
  std::string out = formatted.formatted ? std::move(*formatted.formatted) : std::move(std::get<std::string>(declaration));
  return transformation_outcome(ctx, std::move(out), "Generated TypeScript from JSON.",
                                "JSON already matches the generated TypeScript output.");
}

}  // namespace tw::transform
