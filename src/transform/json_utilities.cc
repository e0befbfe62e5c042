// json.minify, json.validate, json.lines-to-array, json.array-to-lines and json.sort-keys.
#include <algorithm>
#include <string>

#include "text/unicode.h"
#include "transform/indent.h"
#include "transform/json_bodies.h"
#include "transform/jsonc.h"

namespace tw::transform {
namespace {

// Bytes scanned between two looks at the cancel flag when minifying.
constexpr std::size_t kByteStride = 4096;
// Lines, array elements or visited values between two looks at the flag in the other
// transformations.
constexpr std::size_t kValueStride = 512;

}  // namespace

// Drops layout white space in one pass over the bytes and copies everything else, so numbers and
// strings keep their spelling and comments stay. The scan only has to know whether it is inside a
// string, a line comment or a block comment.
TransformationOutcome transform_json_minify(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  // Must come first: the scan below detects no errors and relies on strings and comments being
  // well formed.
  if (auto error = validate_json_text(ctx.text)) return Failure{*error};
  const std::string_view in = ctx.text;
  const ProgressSteps steps = progress_steps(in.size());
  std::string out;
  out.reserve(in.size());
  // At most one of in_string, line_comment and block_comment is set at a time; escaped has meaning
  // only inside a string.
  bool in_string = false;
  bool escaped = false;
  bool line_comment = false;
  bool block_comment = false;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (i % kByteStride == 0) {
      if (auto f = ensure_not_cancelled(ctx)) return *f;
      maybe_report_progress(ctx, steps, static_cast<uint32_t>(i));
    }
    const char c = in[i];
    // The zero byte stands in at the end of the text, so looking ahead never reads past it and
    // matches no comment mark.
    const char next = i + 1 < in.size() ? in[i + 1] : '\0';
    if (in_string) {
      out.push_back(c);
      // The character after a backslash is taken without being examined. In "a\"b" the inner quote
      // does not end the string, while in "a\\" the second backslash is the escaped one and the
      // quote does.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (line_comment) {
      out.push_back(c);
      // The line feed is kept, since without it the code on the next line would become part of the
      // comment.
      if (c == '\n') line_comment = false;
    } else if (block_comment) {
      out.push_back(c);
      if (c == '*' && next == '/') {
        out.push_back('/');
        // Skips the slash just written, which could otherwise be read as the start of another
        // comment.
        ++i;
        block_comment = false;
      }
    } else if (c == '/' && (next == '*' || next == '/')) {
      out.push_back(c);
      out.push_back(next);
      ++i;
      (next == '*' ? block_comment : line_comment) = true;
    } else if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
      // layout white space goes
    } else {
      out.push_back(c);
      if (c == '"') in_string = true;
    }
  }
  return transformation_outcome(ctx, std::move(out), "Minified JSON.", "JSON is already minified.");
}

TransformationOutcome transform_json_validate(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  // Invalid JSON is a normal result here: the description is returned as output at error level,
  // not as a Failure.
  if (auto error = validate_json_text(ctx.text)) {
    return transformation_output_unless_cancelled(ctx, *error, TransformationLevel::Error);
  }
  return transformation_output_unless_cancelled(ctx, "JSON is valid.", TransformationLevel::Success);
}

// Parses each non-blank line as a strict JSON document of its own and writes the collected values
// as one array. The first bad line ends the run with no partial output.
TransformationOutcome transform_json_lines_to_array(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  const std::string_view in = ctx.text;
  const ProgressSteps steps = progress_steps(in.size());
  JsonValue::Array items;
  std::size_t start = 0;
  std::size_t consumed = 0;
  // Blank lines are counted although they are skipped, so the number in an error message matches
  // the line in the text.
  for (std::size_t line_number = 1; start < in.size(); ++line_number) {
    if ((line_number - 1) % kValueStride == 0) {
      if (auto f = ensure_not_cancelled(ctx)) return *f;
    }
    const std::size_t lf = in.find('\n', start);
    // The piece includes its line feed, so consumed adds up to the full input size; a last line
    // without one runs to the end of the text.
    const std::size_t end = lf == std::string_view::npos ? in.size() : lf + 1;
    const std::string_view piece = in.substr(start, end - start);
    start = end;
    consumed += piece.size();
    maybe_report_progress(ctx, steps, static_cast<uint32_t>(std::min<std::size_t>(consumed, UINT32_MAX)));
    const std::string_view trimmed = text::trim(piece);
    // A text with only blank lines therefore gives an empty array and no error.
    if (trimmed.empty()) continue;
    auto read = read_strict_json(trimmed);
    if (auto* error = std::get_if<std::string>(&read)) {
      return Failure{"Invalid JSON on line " + std::to_string(line_number) + ": " + *error};
    }
    items.push_back(std::move(std::get<JsonValue>(read)));
  }
  // The pretty array adds its indentation and separators to about the input's size.
  std::string out;
  out.reserve(in.size() + in.size() / 2);
  // The indent is fixed at two spaces; the parameters are not consulted, unlike in
  // transform_json_sort_keys.
  write_json_pretty(out, JsonValue(std::move(items)), "  ");
  return transformation_outcome(ctx, std::move(out), "Converted JSON Lines to an array.",
                                "JSON Lines already match the formatted array output.");
}

// Writes each element of the top-level array on its own line.
TransformationOutcome transform_json_array_to_lines(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  auto read = read_strict_json(ctx.text);
  if (auto* error = std::get_if<std::string>(&read)) return Failure{"Invalid JSON: " + *error};
  const JsonValue& value = std::get<JsonValue>(read);
  if (!value.is_array()) return Failure{"JSON Array to JSON Lines requires a top-level array."};
  const auto& items = value.as_array();
  std::string out;
  out.reserve(ctx.text.size());
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k % kValueStride == 0) {
      if (auto f = ensure_not_cancelled(ctx)) return *f;
    }
    // Separators go before every element but the first, and one more line feed closes the text:
    // [1,2] becomes "1", line feed, "2", line feed. An empty array gives an empty text.
    if (k > 0) out.push_back('\n');
    write_json_compact(out, items[k]);
  }
  if (!items.empty()) out.push_back('\n');
  return transformation_outcome(ctx, std::move(out), "Converted JSON array to JSON Lines.",
                                "JSON is already in JSON Lines form.");
}

// Takes the value over and hands it back, so the tree is moved and not copied. After a Failure the
// tree is incomplete and the caller must drop it.
std::variant<JsonValue, Failure> sort_json_value_keys(JsonValue value, const TransformationContext& ctx,
                                                      uint64_t& visits) {
  ++visits;
  if (visits % kValueStride == 0) {
    if (auto f = ensure_not_cancelled(ctx)) return *f;
  }
  if (value.is_array()) {
    for (JsonValue& item : value.as_array()) {
      auto sorted = sort_json_value_keys(std::move(item), ctx, visits);
      if (auto* f = std::get_if<Failure>(&sorted)) return *f;
      // The element was moved out for the call, so the sorted value has to be put back in its
      // place.
      item = std::move(std::get<JsonValue>(sorted));
    }
    return value;
  }
  if (value.is_object()) {
    // Keys are unique within an object, so a stable sort by key is plain byte order.
    auto& members = value.as_object().members();
    // Byte order puts "Z" before "a" and "a10" before "a2".
    std::stable_sort(members.begin(), members.end(),
                     [](const JsonObject::Member& a, const JsonObject::Member& b) { return a.first < b.first; });
    // Nested values are sorted after their parent's members; the order of the two steps does not
    // matter, as only keys are compared.
    for (auto& member : members) {
      auto sorted = sort_json_value_keys(std::move(member.second), ctx, visits);
      if (auto* f = std::get_if<Failure>(&sorted)) return *f;
      member.second = std::move(std::get<JsonValue>(sorted));
    }
  }
  return value;
}

TransformationOutcome transform_json_sort_keys(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  auto read = read_strict_json(ctx.text);
  if (auto* error = std::get_if<std::string>(&read)) return Failure{"Invalid strict JSON: " + *error};
  // Starts at zero for each run and counts across all depths, so many small nested objects still
  // reach the cancel check.
  uint64_t visits = 0;
  auto sorted = sort_json_value_keys(std::move(std::get<JsonValue>(read)), ctx, visits);
  if (auto* f = std::get_if<Failure>(&sorted)) return *f;
  const IndentOptions indent = resolve_indent_options(ctx.params, ctx.text);
  // With tabs a level is one tab whatever the width; with spaces at least one is used, so nested
  // levels stay visible.
  const std::string unit = indent.use_tabs ? std::string("\t") : std::string(std::max<uint32_t>(indent.width, 1), ' ');
  std::string out;
  out.reserve(ctx.text.size());
  // Indentation can make the output much larger than the input, so the writer is given the limit
  // and its false return becomes the limit failure.
  if (!write_json_pretty(out, std::get<JsonValue>(sorted), unit, ctx.output_limit)) return Failure{kOutputLimitMessage};
  return transformation_outcome(ctx, std::move(out), "Sorted JSON keys.", "JSON keys are already sorted.");
}

}  // namespace tw::transform
