// Any token text, and tokens built from two JSON-ish halves: decoding never crashes, a decoded token is
// valid JSON holding the three parts, and a token whose header and payload are JSON objects decodes.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "transform/json_bodies.h"
#include "transform/jsonc.h"
#include "transform/json_value.h"

namespace {

// Writes unpadded URL-safe Base64: three bytes become four characters, and a tail of one or two
// bytes becomes two or three.
std::string base64url(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The uint8_t casts stop bytes of 0x80 and above from sign-extending into their neighbours'
    // bits.
    const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) | uint8_t(bytes[i + 2]);
    for (int s : {18, 12, 6, 0}) out += kAlphabet[(v >> s) & 63];
  }
  if (i + 1 == bytes.size()) {
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    for (int s : {18, 12}) out += kAlphabet[(v >> s) & 63];
  } else if (i + 2 == bytes.size()) {
    // The missing third byte counts as zero bits: "{}" (0x7B 0x7D) gives indexes 30, 55 and 52, so
    // "e30".
    const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8);
    for (int s : {18, 12, 6}) out += kAlphabet[(v >> s) & 63];
  }
  return out;
}

tw::transform::TransformationOutcome decode(std::string_view token) {
  std::atomic<bool> cancelled{false};
  tw::transform::TransformationContext ctx{token, cancelled};
  return tw::transform::transform_encoding_jwt_decode(ctx);
}

// The validator returns an error when it finds one, so a true result traps. Outcomes other than
// ReplaceText pass unchecked.
void check_decoded(const tw::transform::TransformationOutcome& outcome) {
  if (const auto* done = std::get_if<tw::transform::ReplaceText>(&outcome)) {
    if (tw::transform::validate_json_text(done->output)) __builtin_trap();
  }
}

bool is_object(std::string_view json) {
  auto value = tw::transform::read_strict_json(json);
  // The type test must come first, since std::get throws when the reader returned its error text.
  return std::holds_alternative<tw::transform::JsonValue>(value) &&
         std::get<tw::transform::JsonValue>(value).is_object();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_decoded(decode(input));

  // An odd byte goes to the payload: five bytes split into two and three.
  const std::size_t half = size / 2;
  const std::string_view header = input.substr(0, half), payload = input.substr(half);
  // The alphabet has no dot, so the token has exactly three parts whatever the input holds.
  const std::string token = base64url(header) + "." + base64url(payload) + ".sig";
  const auto outcome = decode(token);
  check_decoded(outcome);
  // Only a Failure traps here, and only when both halves are objects to the strict reader.
  if (!header.empty() && !payload.empty() && is_object(header) && is_object(payload) &&
      std::holds_alternative<tw::transform::Failure>(outcome)) {
    __builtin_trap();
  }
  return 0;
}
