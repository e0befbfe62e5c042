/*
 * Checks data against a minisign signature and public key, both given as Base64 of the complete
 * text files. verify_minisign decodes this outer layer, splits the text into lines and decodes the
 * Base64 fields inside. It then compares the key ids and verifies two signatures: one over the
 * data, one over the first signature plus the trusted comment. Success needs both, and each
 * failure returns at once with its own description.
 */
#include "app/update/minisign.h"

#include <sodium.h>

#include <vector>

namespace tw {
namespace {

constexpr size_t kKeyIdBytes = 8;

// The views point into the given text, so its owner must outlive them. A final newline adds no
// empty line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

bool ensure_sodium() {
  // sodium_init returns 1 when the library was already initialised, so only a negative result is a
  // failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

Result<std::string> base64_decode(std::string_view text) {
  // Four characters carry three bytes; the extra 3 covers a rounded-down remainder. 56 characters
  // reserve 45 bytes, and the real length is set after decoding.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  // Line breaks and spaces are skipped. With no end pointer given, libsodium rejects trailing
  // characters that are not Base64 instead of stopping at them.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), "\n\r ",
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return fail("invalid base64");
  out.resize(len);
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

Status verify_minisign(std::string_view data, std::string_view signature, std::string_view public_key) {
  if (!ensure_sodium()) return fail("the signature library could not start");
  auto key_file = base64_decode(public_key);
  if (!key_file) return fail("The public key is not valid base64");
  auto key_lines = lines_of(*key_file);
  if (key_lines.size() < 2) return fail("The public key is not a minisign public key");
  auto key = base64_decode(key_lines[1]);
  // The decoded key is 2 algorithm bytes, 8 key id bytes and 32 key bytes, 42 in total. The exact
  // length makes the fixed offsets below valid.
  if (!key || key->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || key->substr(0, 2) != "Ed")
    return fail("The public key is not a minisign public key");

  auto sig_file = base64_decode(signature);
  if (!sig_file) return fail("The signature is not valid base64");
  auto sig_lines = lines_of(*sig_file);
  if (sig_lines.size() < 4 || sig_lines[2].rfind("trusted comment: ", 0) != 0)
    return fail("The signature is not a minisign signature");
  auto sig = base64_decode(sig_lines[1]);
  auto global = base64_decode(sig_lines[3]);
  // Here the layout is 2 + 8 + 64 = 74 bytes, and the global signature is a bare 64 bytes.
  if (!sig || sig->size() != 2 + kKeyIdBytes + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES)
    return fail("The signature is not a minisign signature");
  std::string algorithm = sig->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return fail("The signature uses an unknown algorithm");
  // Comparing ids first gives a mismatched key its own message instead of a general verification
  // failure.
  if (sig->substr(2, kKeyIdBytes) != key->substr(2, kKeyIdBytes))
    return fail("The signature was created with a different key than the one provided");

  const auto* pk = reinterpret_cast<const unsigned char*>(key->data() + 2 + kKeyIdBytes);
  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 2 + kKeyIdBytes);
  int rc;
  // "ED" signs the 64-byte BLAKE2b digest of the data, "Ed" the data itself. Both use the same
  // Ed25519 check.
  if (algorithm == "ED") {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    rc = crypto_sign_verify_detached(sig_bytes, digest, sizeof digest, pk);
  } else {
    rc = crypto_sign_verify_detached(sig_bytes, reinterpret_cast<const unsigned char*>(data.data()), data.size(), pk);
  }
  if (rc != 0) return fail("The signature verification failed");

  // The trusted comment is signed together with the signature.
  std::string trusted(sig->substr(2 + kKeyIdBytes));
  // Only the text after the prefix is signed, so the prefix is cut off before it is appended to
  // the 64 signature bytes.
  trusted += sig_lines[2].substr(std::string_view("trusted comment: ").size());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(trusted.data()), trusted.size(), pk) != 0)
    return fail("The signature verification failed");
  return {};
}

}  // namespace tw
