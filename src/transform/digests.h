// Digests and checksums of the text's exact bytes, written as lower-case hexadecimal digits.
#pragma once

#include "transform/run.h"

namespace tw::transform {

TransformationOutcome transform_hash_sha_256(TransformationContext& ctx);
TransformationOutcome transform_hash_sha_512(TransformationContext& ctx);
TransformationOutcome transform_checksum_crc32(TransformationContext& ctx);
TransformationOutcome transform_hash_sha_1(TransformationContext& ctx);
TransformationOutcome transform_hash_md5(TransformationContext& ctx);

}  // namespace tw::transform
