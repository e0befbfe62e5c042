/*
 * Turns the text's bytes into a hexadecimal digest or checksum. The four message digests share one
 * routine that starts an OpenSSL context, feeds it and finishes it; CRC32 carries a running zlib
 * value through the same block feeder. The feeder stops early on cancellation, and the caller then
 * returns that failure instead of a digest. The finished digits go to the common outcome helper
 * with one message for a change and one for text that already equals its result.
 */
#include "transform/digests.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace tw::transform {
namespace {

// Bytes fed between two looks at the cancel flag. The split does not affect the result, as both
// libraries work on a running state.
constexpr std::size_t kBlock = 4096;

// Feeds the text block by block, checking the cancel flag and reporting progress before each block.
template <typename Feed>
std::optional<Failure> feed_blocks(TransformationContext& ctx, Feed&& feed) {
  const std::string_view text = ctx.text;
  // An empty text feeds nothing, yet the caller still finishes its state, so CRC32 gives
  // "00000000".
  if (text.empty()) return std::nullopt;
  const ProgressSteps steps = progress_steps(text.size());
  for (std::size_t start = 0; start < text.size(); start += kBlock) {
    if (auto f = ensure_not_cancelled(ctx)) return f;
    const std::size_t end = std::min(text.size(), start + kBlock);
    maybe_report_progress(ctx, steps, static_cast<uint32_t>(end));
    feed(text.substr(start, end - start));
  }
  return std::nullopt;
}

std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High half first, so the byte 0x0A becomes "0a".
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

// Lets the unique_ptr free the context on each return, a cancelled run included.
struct MdContextFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// The built-in digests cannot fail short of memory exhaustion, which nothing here could recover from.
[[noreturn]] void digest_broken(const char* step) {
  std::fprintf(stderr, "OpenSSL digest failed at %s\n", step);
  std::abort();
}

// Init, updates and final must run in this order on one context. The algorithm object comes from
// OpenSSL's built-in getters and is not freed here.
TransformationOutcome digest_body(TransformationContext& ctx, const EVP_MD* md, const char* done,
                                  const char* already) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  std::unique_ptr<EVP_MD_CTX, MdContextFree> state(EVP_MD_CTX_new());
  if (!state || EVP_DigestInit_ex(state.get(), md, nullptr) != 1) digest_broken("init");
  if (auto f = feed_blocks(ctx, [&](std::string_view block) {
        if (EVP_DigestUpdate(state.get(), block.data(), block.size()) != 1) digest_broken("update");
      })) {
    return *f;
  }
  // Sized for the largest digest; the final call sets how many bytes count, such as 32 for
  // SHA-256, which gives 64 digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(state.get(), digest, &size) != 1) digest_broken("final");
  return transformation_outcome(ctx, hex(digest, size), done, already);
}

}  // namespace

TransformationOutcome transform_hash_sha_256(TransformationContext& ctx) {
  return digest_body(ctx, EVP_sha256(), "Generated SHA-256 digest.", "Input already matches its SHA-256 digest.");
}

TransformationOutcome transform_hash_sha_512(TransformationContext& ctx) {
  return digest_body(ctx, EVP_sha512(), "Generated SHA-512 digest.", "Input already matches its SHA-512 digest.");
}

TransformationOutcome transform_hash_sha_1(TransformationContext& ctx) {
  return digest_body(ctx, EVP_sha1(), "Generated legacy SHA-1 digest.", "Input already matches its SHA-1 digest.");
}

TransformationOutcome transform_hash_md5(TransformationContext& ctx) {
  return digest_body(ctx, EVP_md5(), "Generated legacy MD5 digest.", "Input already matches its MD5 digest.");
}

TransformationOutcome transform_checksum_crc32(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  // With a null buffer zlib returns the starting value for a running checksum.
  uLong crc = crc32(0L, Z_NULL, 0);
  if (auto f = feed_blocks(ctx, [&](std::string_view block) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(block.size()));
      })) {
    return *f;
  }
  // Eight digits and the terminating null. The padding keeps leading zeros, and the mask holds the
  // value to 32 bits where unsigned long is wider.
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08lx", static_cast<unsigned long>(crc & 0xFFFFFFFFUL));
  return transformation_outcome(ctx, digits, "Generated CRC32 checksum.", "Input already matches its CRC32 checksum.");
}

}  // namespace tw::transform
