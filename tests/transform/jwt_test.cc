/*
 * Checks the decoding of compact JWTs into a JSON object with header, payload and signature. The
 * table runs through the stages in which a token can fail: counting the segments, decoding their
 * base64url text, then parsing the JSON. A small encoder builds tokens for the nesting test, whose
 * inputs would be too long to write by hand.
 */
#include <gtest/gtest.h>

#include "outcome_text.h"

namespace tw::transform {
namespace {

constexpr char kHeader[] = "eyJ0eXAiOiJKV1QiLCJhbGciOiJIUzI1NiJ9";  // {"typ":"JWT","alg":"HS256"}
constexpr char kPayload[] = "eyJzdWIiOiJKb3PDqSIsIm4iOjFlMiwiYmlnIjoxODQ0Njc0NDA3MzcwOTU1MTYxNn0";
// Members keep the token's order, and numbers are respelled as by the strict JSON reader, hence
// 100.0 and the exponent form.
constexpr char kDecoded[] =
    "{\n  \"header\": {\n    \"typ\": \"JWT\",\n    \"alg\": \"HS256\"\n  },\n  \"payload\": {\n"
    "    \"sub\": \"Jos\xC3\xA9\",\n    \"n\": 100.0,\n    \"big\": 1.8446744073709552e19\n  },\n"
    "  \"signature\": \"sig-_\"\n}";

TEST(JwtDecode, DecodesWithoutVerifyingAndNamesEachFault) {
  // The signature is copied as text and not decoded, so any characters in it reach the output
  // unchanged.
  const std::string token = std::string(kHeader) + "." + kPayload + ".sig-_";
  const std::string done = " Decoded JWT without verifying its signature. success";
  // An empty header or payload breaks the segment count, but an empty signature is allowed. White
  // space around the token is ignored. Padding is optional, yet must be right when present: "e30"
  // and "e30=" decode, "e30==" does not. Symbols are named by decimal byte value and zero-based
  // offset, so 43 at offset 16 is the "+" after sixteen good characters. When header and payload
  // are both bad, the header is reported.
  testing::check_cases({
      {"encoding.jwt-decode", token, "replace[" + std::string(kDecoded) + "]" + done},
      {"encoding.jwt-decode", "  " + token + "\r\n", "replace[" + std::string(kDecoded) + "]" + done},
      {"encoding.jwt-decode", "{\"a\": 1}", "fail Invalid JWT: missing payload segment."},
      {"encoding.jwt-decode", "", "fail Invalid JWT: missing payload segment."},
      {"encoding.jwt-decode", "abc", "fail Invalid JWT: missing payload segment."},
      {"encoding.jwt-decode", "abc.def", "fail Invalid JWT: missing signature segment."},
      {"encoding.jwt-decode", "a.b.c.d", "fail Invalid JWT: expected exactly three compact segments."},
      {"encoding.jwt-decode", ".e30.x", "fail Invalid JWT: expected exactly three compact segments."},
      {"encoding.jwt-decode", "e30..x", "fail Invalid JWT: expected exactly three compact segments."},
      // unsecured token: empty signature; a padded header; an array payload
      {"encoding.jwt-decode", "eyJhbGciOiJub25lIn0=.WzEsMl0.",
       "replace[{\n  \"header\": {\n    \"alg\": \"none\"\n  },\n  \"payload\": [\n    1,\n    2\n  ],\n"
       "  \"signature\": \"\"\n}]" + done},
      {"encoding.jwt-decode", "e30=.e30.s", "replace[{\n  \"header\": {},\n  \"payload\": {},\n  \"signature\": \"s\"\n}]" + done},
      {"encoding.jwt-decode", "eyJ0eXAiOiJKV1Qi+CJhbGciOiJIUzI1NiJ9.e30.s",
       "fail Invalid JWT header encoding: Invalid symbol 43, offset 16."},
      {"encoding.jwt-decode", "e31=.e30.s", "fail Invalid JWT header encoding: Invalid last symbol 49, offset 2."},
      {"encoding.jwt-decode", "e31.e30.s", "fail Invalid JWT header encoding: Invalid padding"},
      {"encoding.jwt-decode", "e30==.e30.s", "fail Invalid JWT header encoding: Invalid padding"},
      {"encoding.jwt-decode", "e=30.e30.s", "fail Invalid JWT header encoding: Invalid symbol 61, offset 1."},
      {"encoding.jwt-decode", "e3011.e30.s", "fail Invalid JWT header encoding: Invalid input length: 5"},
      {"encoding.jwt-decode", "bm90IGpzb24.bm90IGpzb24.s", "fail Invalid JWT header JSON: expected value at line 1 column 1"},
      {"encoding.jwt-decode", "e30.bm90IGpzb24.s", "fail Invalid JWT payload JSON: expected value at line 1 column 1"},
      {"encoding.jwt-decode", "e30.eyJhIjoxfQ.s", "replace[{\n  \"header\": {},\n  \"payload\": {\n    \"a\": 1\n  },\n  \"signature\": \"s\"\n}]" + done},
      {"encoding.jwt-decode", "e30.eyJhIjoi_yJ9.s", "fail Invalid JWT payload JSON: invalid UTF-8 in string at line 1 column 7"},
      {"encoding.jwt-decode", "e30.e30gMQ.s", "fail Invalid JWT payload JSON: trailing characters at line 1 column 4"},
  });
}

// Encodes without padding. The variable count holds how many low bits of bits are still unwritten;
// it is below 6 between bytes, so older bits may shift out at the top without harm.
std::string base64url(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended, which would overwrite the
    // waiting bits with ones.
    bits = (bits << 8) | static_cast<unsigned char>(c);
    count += 8;
    while (count >= 6) out.push_back(kAlphabet[(bits >> (count -= 6)) & 63]);
  }
  // Two or four bits can be left over, and they are filled with zeros on the right. For the single
  // byte "[" (01011011), the first six bits give 22, "W", and the remaining 11 becomes 110000, 48,
  // "w".
  if (count > 0) out.push_back(kAlphabet[(bits << (6 - count)) & 63]);
  return out;
}

// A token nests at most 128 arrays and objects, one level more than the other strict readings.
TEST(JwtDecode, NestingStopsAfter128Levels) {
  const std::string ok = std::string(128, '[') + std::string(128, ']');
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  // Uses the nested text as both header and payload, so the limit is shown to hold for each of
  // them.
  auto outcome = testing::run("encoding.jwt-decode", base64url(ok) + "." + base64url(ok) + ".s");
  EXPECT_TRUE(std::holds_alternative<ReplaceText>(outcome)) << testing::describe(outcome);
  EXPECT_EQ(testing::describe(testing::run("encoding.jwt-decode", "e30." + base64url(deep) + ".s")),
            "fail Invalid JWT payload JSON: recursion limit exceeded at line 1 column 129");
}

}  // namespace
}  // namespace tw::transform
