// One YAML document to and from a JsonValue.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "transform/json_value.h"

namespace tw::transform {

// Bounds that keep a hostile document small: aliases (and the copies kept for anchors) may add at most
// this many nodes and scalar bytes in all, and collections nest at most as deep as strict JSON does.
struct YamlLimits {
  std::size_t alias_nodes = 1'000'000;
  std::size_t alias_bytes = std::size_t{64} << 20;
  int max_depth = kStrictJsonMaxDepth;
};

// Exactly one YAML 1.2 document, read as it stands: mappings become objects in document order, sequences
// arrays, plain scalars are typed by the core schema (infinity and NaN read as null), aliases are expanded.
// A key written twice keeps its first position and its last value. Failure: the description with its line
// and column.
std::variant<JsonValue, std::string> read_yaml_document(std::string_view text, const YamlLimits& limits = {});

// Block style, two-space indentation, no line width limit, LF breaks, characters outside ASCII written as
// they are; strings that would read back as something else are quoted, escapes only for characters YAML
// cannot hold as they are. No "---" line; it cannot fail.
std::string write_yaml_document(const JsonValue& value);

}  // namespace tw::transform
