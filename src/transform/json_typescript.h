// json.to-typescript: the declaration of a JSON document's shape, laid out by the TypeScript formatter.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "transform/indent.h"
#include "transform/json_value.h"
#include "transform/run.h"

namespace tw::transform {

// A key as written before ":" in a member: bare when it is an ASCII identifier (letters, digits after the
// first character, "_" and "$"), else as a JSON string.
std::string typescript_property_name(std::string_view key);

// The type text of a value: primitives by name, arrays as Array<...> of their distinct element types in
// order of first appearance, objects inline. `visits` is shared by the run; the cancel flag is read at
// every 512th value.
std::variant<std::string, Failure> typescript_type_of(const JsonValue& value, const TransformationContext& ctx,
                                                      uint64_t& visits);

// The unformatted declaration: "export interface Root {...}" for an object, "export type Root = ...;" else.
std::variant<std::string, Failure> typescript_declaration(const JsonValue& root, const TransformationContext& ctx);

// What the TypeScript formatter answers for a source under a file name with the given indentation: the
// formatted text, nothing when the text needs no change, or the formatter's description of an error.
struct TypeScriptFormatting {
  std::optional<std::string> formatted;
  std::optional<std::string> error;
};
using TypeScriptFormatter =
    std::function<TypeScriptFormatting(std::string_view source, std::string_view file_name, IndentOptions indent)>;

// The body of json.to-typescript over the formatter it is given.
TransformationOutcome json_to_typescript(TransformationContext& ctx, const TypeScriptFormatter& format);

}  // namespace tw::transform
