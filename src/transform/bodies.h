// Transformation bodies: each takes the run's context and returns its outcome.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "transform/run.h"

namespace tw::transform {

TransformationOutcome transform_stats_count_characters(TransformationContext& ctx);
TransformationOutcome transform_stats_count_lines(TransformationContext& ctx);
TransformationOutcome transform_stats_count_words(TransformationContext& ctx);

// Kept apart from TransformationOutcome because the catalogue's wrapper still needs the count to
// word its message, as in "Removed 1 duplicate line." or "Removed 3 duplicate lines."
struct DuplicateRemoval {
  std::string output;
  std::size_t removed = 0;
};
// A Failure takes the place of the result when the removal can't finish, so callers test for it
// first: std::get on the alternative that isn't held throws.
std::variant<DuplicateRemoval, Failure> remove_duplicate_lines(TransformationContext& ctx);

TransformationOutcome transform_convert_decimal_to_binary(TransformationContext& ctx);
TransformationOutcome transform_convert_binary_to_decimal(TransformationContext& ctx);
TransformationOutcome transform_convert_decimal_to_hex(TransformationContext& ctx);
TransformationOutcome transform_convert_hex_to_decimal(TransformationContext& ctx);

TransformationOutcome transform_security_url_defang(TransformationContext& ctx);
TransformationOutcome transform_security_url_refang(TransformationContext& ctx);

}  // namespace tw::transform
