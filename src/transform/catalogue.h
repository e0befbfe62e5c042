#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "transform/run.h"

namespace tw::transform {

inline constexpr std::size_t kTransformationCount = 82;

// The transformation ids in dispatch order.
extern const std::array<std::string_view, kTransformationCount> kTransformationIds;

// The id's position, matched exactly (letter case included).
std::optional<std::size_t> transformation_index(std::string_view id);

// Runs the body of the transformation at `index`.
TransformationOutcome run_transformation_body(std::size_t index, TransformationContext& ctx);

}  // namespace tw::transform
