#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "transform/run.h"

namespace tw::transform {

using TransformationBody = TransformationOutcome (*)(TransformationContext&);

// What the page sends: a non-empty selection alone, or always the whole document.
enum class Input : bool { kSelectionOrDocument, kWholeDocument };

struct Transformation {
  std::string_view id;
  TransformationBody body;
  Input input;
  std::string_view output_language;  // the document's language after a whole-document run; empty keeps it
};

// Every transformation, in dispatch order (the order the palette lists them).
std::span<const Transformation> transformations();

// The id's position, matched exactly (letter case included).
std::optional<std::size_t> transformation_index(std::string_view id);

// Runs the body of the transformation at `index`.
TransformationOutcome run_transformation_body(std::size_t index, TransformationContext& ctx);

}  // namespace tw::transform
