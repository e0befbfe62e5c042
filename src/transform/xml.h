// Well-formedness checking, formatting and minifying of XML over one streaming pass.
#pragma once

#include <string>
#include <variant>

#include "transform/run.h"

namespace tw::transform {

TransformationOutcome transform_xml_validate(TransformationContext& ctx);
TransformationOutcome transform_xml_format(TransformationContext& ctx);
TransformationOutcome transform_xml_minify(TransformationContext& ctx);

// The rewritten text, or the message that ends the run. With `indent`, one element per line at the
// indentation the run's parameters resolve to; without, no white space between elements.
std::variant<std::string, Failure> process_xml(TransformationContext& ctx, bool indent);

}  // namespace tw::transform
