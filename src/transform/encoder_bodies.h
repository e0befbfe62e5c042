// Bodies of the encoder and decoder transformations: URL, Base64, HTML references, gzip and hex.
#pragma once

#include "transform/run.h"

namespace tw::transform {

TransformationOutcome transform_url_encode(TransformationContext& ctx);
// A percent sign without two hex digits after it is kept as text. Decoded bytes that are not UTF-8
// fail.
TransformationOutcome transform_url_decode(TransformationContext& ctx);
TransformationOutcome transform_encoding_base64_encode(TransformationContext& ctx);
TransformationOutcome transform_encoding_base64_decode(TransformationContext& ctx);
TransformationOutcome transform_encoding_base64url_encode(TransformationContext& ctx);
// Falls back to the padded variant when the plain one fails.
TransformationOutcome transform_encoding_base64url_decode(TransformationContext& ctx);
TransformationOutcome transform_encoding_html_encode(TransformationContext& ctx);
// References that do not qualify stay in the text unchanged.
TransformationOutcome transform_encoding_html_decode(TransformationContext& ctx);
TransformationOutcome transform_encoding_gzip_to_base64(TransformationContext& ctx);
// Fails on bad Base64, on bad gzip data and on content that is not UTF-8.
TransformationOutcome transform_encoding_gzip_from_base64(TransformationContext& ctx);
TransformationOutcome transform_convert_ascii_to_hex(TransformationContext& ctx);
TransformationOutcome transform_convert_hex_to_ascii(TransformationContext& ctx);

}  // namespace tw::transform
