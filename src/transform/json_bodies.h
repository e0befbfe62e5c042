// The bodies of the JSON transformations and conversions (JSON utilities, query strings, JWT, CSV, YAML).
#pragma once

#include <cstdint>
#include <variant>

#include "transform/json_value.h"
#include "transform/run.h"

namespace tw::transform {

TransformationOutcome transform_json_minify(TransformationContext& ctx);
TransformationOutcome transform_json_validate(TransformationContext& ctx);
TransformationOutcome transform_json_lines_to_array(TransformationContext& ctx);
TransformationOutcome transform_json_array_to_lines(TransformationContext& ctx);
TransformationOutcome transform_json_sort_keys(TransformationContext& ctx);

// Every object's members ordered by key (bytes compared unsigned, stable); arrays keep their order.
// `visits` is shared by the whole recursion; the cancel flag is read at every 512th value.
std::variant<JsonValue, Failure> sort_json_value_keys(JsonValue value, const TransformationContext& ctx,
                                                      uint64_t& visits);

TransformationOutcome transform_url_query_to_json(TransformationContext& ctx);
TransformationOutcome transform_url_json_to_query(TransformationContext& ctx);

TransformationOutcome transform_encoding_jwt_decode(TransformationContext& ctx);

TransformationOutcome transform_csv_to_json(TransformationContext& ctx);
TransformationOutcome transform_json_to_csv(TransformationContext& ctx);

TransformationOutcome transform_json_to_yaml(TransformationContext& ctx);
TransformationOutcome transform_yaml_to_json(TransformationContext& ctx);

}  // namespace tw::transform
