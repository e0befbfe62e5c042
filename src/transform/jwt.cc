// encoding.jwt-decode: the header and payload of a compact JWT as JSON, the signature untouched.
#include <optional>
#include <string>
#include <vector>

#include "text/unicode.h"
#include "transform/json_bodies.h"

namespace tw::transform {
namespace {

// The symbol's six-bit value, or -1 for every other byte, including `+`, `/` and `=` of the
// standard alphabet.
int base64url_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// URL-safe Base64 with the decoder descriptions of the Base64 decoders: without padding ("=" refused), or
// with canonical padding required. Spare bits of the last symbol must be zero.
std::variant<std::string, std::string> decode_base64url(std::string_view text, bool padded) {
  std::size_t data_end = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      // Padding may only be a run that reaches the end of the text. In `ab=c` the `c` after it
      // makes the `=` itself the invalid symbol, at offset 2.
      if (text.find_first_not_of('=', i) != std::string_view::npos) {
        // Both alternatives are strings, so only the index tells decoded bytes (0) from an error
        // message (1). Build and read this variant by index, never by type.
        return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                      "Invalid symbol 61, offset " + std::to_string(i) + ".");
      }
      data_end = i;
      break;
    }
    // Checks all symbols up front, so the decoding loop below can use the value without testing
    // for -1.
    if (base64url_value(c) < 0) {
      return std::variant<std::string, std::string>(
          std::in_place_index<1>, "Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(i) + ".");
    }
  }
  const std::size_t pads = text.size() - data_end;
  // Four symbols carry three bytes, and a tail of two or three carries one or two. A tail of one
  // holds six bits, too few for a byte, so no padding can make it valid.
  const std::size_t tail = data_end % 4;
  if (tail == 1) {
    return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                  "Invalid input length: " + std::to_string(data_end));
  }
  // The outer remainder turns 4 into 0 for a full last group. Tails of 0, 2 and 3 symbols need 0,
  // 2 and 1 pads.
  const bool padding_ok = padded ? pads == (4 - tail) % 4 : pads == 0;
  if (!padding_ok) return std::variant<std::string, std::string>(std::in_place_index<1>, "Invalid padding");
  std::string out;
  out.reserve(data_end / 4 * 3 + 2);
  uint32_t bits = 0;
  int count = 0;
  for (std::size_t i = 0; i < data_end; ++i) {
    bits = (bits << 6) | static_cast<uint32_t>(base64url_value(static_cast<unsigned char>(text[i])));
    if (++count == 4) {
      // `bits` is cleared after each group, so it holds at most 24 bits and the first shift leaves
      // exactly one byte.
      out.push_back(static_cast<char>(bits >> 16));
      out.push_back(static_cast<char>((bits >> 8) & 0xFF));
      out.push_back(static_cast<char>(bits & 0xFF));
      bits = 0;
      count = 0;
    }
  }
  if (count > 0) {
    // Two symbols give 12 bits, one byte and 4 spare; three give 18 bits, two bytes and 2 spare.
    // `QQ` is 16 and 16, so 1040, whose low four bits are zero, and the shift leaves 65, the
    // letter A. `QR` gives 1041 and is refused at offset 1. This way each byte sequence has one
    // accepted spelling of its symbols.
    const int spare = count == 2 ? 4 : 2;
    if ((bits & ((1u << spare) - 1)) != 0) {
      const std::size_t last = data_end - 1;
      return std::variant<std::string, std::string>(
          std::in_place_index<1>, "Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[last])) +
                                      ", offset " + std::to_string(last) + ".");
    }
    bits >>= spare;
    if (count == 3) out.push_back(static_cast<char>(bits >> 8));
    out.push_back(static_cast<char>(bits & 0xFF));
  }
  return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(out));
}

constexpr int kJwtMaxDepth = 128;

std::variant<JsonValue, std::string> decode_jwt_segment(std::string_view segment, std::string_view name) {
  auto bytes = decode_base64url(segment, false);
  // The unpadded form is tried first and the padded one only when that fails. If both fail, the
  // message holds the cause found by the second attempt.
  if (bytes.index() == 1) bytes = decode_base64url(segment, true);
  if (bytes.index() == 1) return "Invalid JWT " + std::string(name) + " encoding: " + std::get<1>(bytes);
  // A token may nest one level deeper than the other strict readings allow.
  JsonReadOptions options;
  options.max_depth = kJwtMaxDepth;
  auto value = read_strict_json(std::get<0>(bytes), options);
  // The strict reader returns its error as a string, which gets the segment name in front so the
  // user can tell header from payload.
  if (auto* error = std::get_if<std::string>(&value)) {
    return "Invalid JWT " + std::string(name) + " JSON: " + *error;
  }
  return std::move(std::get<JsonValue>(value));
}

}  // namespace

TransformationOutcome transform_encoding_jwt_decode(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  const std::string_view token = text::trim(ctx.text);
  std::vector<std::string_view> segments;
  for (std::size_t start = 0;;) {
    const std::size_t dot = token.find('.', start);
    // The segments are views into the token, and empty ones are kept: `a.b.` gives three with an
    // empty last one, `a.b` only two.
    segments.push_back(token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (segments.size() < 2) return Failure{"Invalid JWT: missing payload segment."};
  if (segments.size() < 3) return Failure{"Invalid JWT: missing signature segment."};
  // Only the header and the payload must have content. An empty signature passes, so a token that
  // ends in its second dot is still decoded.
  if (segments.size() > 3 || segments[0].empty() || segments[1].empty()) {
    return Failure{"Invalid JWT: expected exactly three compact segments."};
  }
  auto header = decode_jwt_segment(segments[0], "header");
  if (auto* error = std::get_if<std::string>(&header)) return Failure{*error};
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  auto payload = decode_jwt_segment(segments[1], "payload");
  if (auto* error = std::get_if<std::string>(&payload)) return Failure{*error};
  JsonObject decoded;
  decoded.insert("header", std::move(std::get<JsonValue>(header)));
  decoded.insert("payload", std::move(std::get<JsonValue>(payload)));
  // Stored in its encoded form and not checked as Base64, so any text after the second dot is
  // shown as it stands.
  decoded.insert("signature", JsonValue(std::string(segments[2])));
  std::string out;
  out.reserve(128);
  write_json_pretty(out, JsonValue(std::move(decoded)), "  ");
  return transformation_outcome(ctx, std::move(out), "Decoded JWT without verifying its signature.",
                                "JWT already matches the decoded JSON output.");
}

}  // namespace tw::transform
