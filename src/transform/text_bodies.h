// Bodies of the plain-text transformations (lines, white space, case) and of the JSON key-case rewriting.
#pragma once

#include "transform/run.h"

namespace tw::transform {

// The bodies from here down to the line collapse answer an early cancel with a Failure and build
// their whole result in a new string, so a cancel halfway hands out no partial text.
TransformationOutcome transform_text_trim_trailing_whitespace(TransformationContext& ctx);
TransformationOutcome transform_text_collapse_blank_lines(TransformationContext& ctx);
TransformationOutcome transform_text_trim(TransformationContext& ctx);
TransformationOutcome transform_text_uppercase(TransformationContext& ctx);
TransformationOutcome transform_text_lowercase(TransformationContext& ctx);
// Line breaks come out as LF, and a final LF stays at the end: "a\nb\n" gives "b\na\n".
TransformationOutcome transform_text_reverse_lines(TransformationContext& ctx);
// Moves whole grapheme clusters, so a letter keeps its combining accent and CR LF stays in that
// order.
TransformationOutcome transform_text_reverse_string(TransformationContext& ctx);
TransformationOutcome transform_text_markdown_quote(TransformationContext& ctx);
TransformationOutcome transform_text_rot13(TransformationContext& ctx);
TransformationOutcome transform_text_add_slashes(TransformationContext& ctx);
// A backslash followed by 0 gives a NUL byte; before another character the backslash is just
// dropped, so backslash and n give the letter n, not a line break.
TransformationOutcome transform_text_remove_slashes(TransformationContext& ctx);
TransformationOutcome transform_text_sort_lines(TransformationContext& ctx);
TransformationOutcome transform_text_collapse_lines(TransformationContext& ctx);

TransformationOutcome transform_text_camel_case(TransformationContext& ctx);
TransformationOutcome transform_text_snake_case(TransformationContext& ctx);
TransformationOutcome transform_text_kebab_case(TransformationContext& ctx);
TransformationOutcome transform_text_title_case(TransformationContext& ctx);
TransformationOutcome transform_text_sponge_case(TransformationContext& ctx);

TransformationOutcome transform_json_keys_camel_case(TransformationContext& ctx);
TransformationOutcome transform_json_keys_snake_case(TransformationContext& ctx);
TransformationOutcome transform_json_keys_kebab_case(TransformationContext& ctx);
TransformationOutcome transform_json_keys_title_case(TransformationContext& ctx);
TransformationOutcome transform_json_keys_sponge_case(TransformationContext& ctx);

}  // namespace tw::transform
