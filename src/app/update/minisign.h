// Verification of minisign signatures (Ed25519, plain or BLAKE2b-prehashed) over libsodium.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace tw {

// `public_key` and `signature` are the Base64 texts of a minisign public-key file and of a signature
// file (each a comment line and its key or signature lines). Fails with a description of what is wrong.
Status verify_minisign(std::string_view data, std::string_view signature, std::string_view public_key);

// Standard Base64 with padding; none when the text is not Base64.
Result<std::string> base64_decode(std::string_view text);
std::string base64_encode(std::string_view bytes);

}  // namespace tw
