// Any bytes: detection and decoding end in text or an error record, never a crash; decoded text is
// valid UTF-8 and survives a round trip through its detected encoding and through each other encoding
// that can hold it. Decoding and UTF-8 checking in parts, as a large file is read, give the answer of
// one pass over all the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/decode.h"
#include "files/encode.h"
#include "text/utf8.h"

namespace {

using tw::files::TextEncoding;

void expect_round_trip(const std::string& text, TextEncoding encoding) {
  auto bytes = tw::files::encode_text_as(text, encoding);
  if (!bytes.ok()) {
    // Only Windows-1252 may refuse a character.
    if (encoding != TextEncoding::kWindows1252) __builtin_trap();
    return;
  }
  auto back = tw::files::decode_text_as(*bytes, encoding);
  if (!back.ok() || *back != text) __builtin_trap();
}

// Parts of `part_bytes` (even) past any mark, each measured and written in one piece.
tw::Result<std::string> decode_in_parts(std::string_view bytes, TextEncoding encoding, std::size_t part_bytes) {
  const tw::files::PartedDecoding decoding(encoding, bytes.substr(0, 4));
  std::vector<std::string_view> parts;
  for (std::size_t at = std::min(decoding.text_start(), bytes.size()); at < bytes.size(); at += part_bytes) {
    parts.push_back(bytes.substr(at, part_bytes));
  }
  std::vector<tw::files::PartedDecoding::Measure> measures;
  for (std::string_view part : parts) {
    measures.push_back(decoding.measure());
    measures.back().add(part);
  }
  auto layout = decoding.lay_out(measures);
  if (!layout) return tw::fail(layout.error());
  std::string text(layout->text_bytes, '\0');
  for (std::size_t k = 0; k < parts.size(); ++k) {
    auto writer = decoding.writer(layout->places[k], text.data());
    writer.add(parts[k]);
    if (!writer.finish()) __builtin_trap();
  }
  return text;
}

void expect_parts_agree(const std::string& bytes) {
  const std::size_t part_bytes = 4 + 2 * (bytes.size() % 7);
  for (auto encoding : {TextEncoding::kUtf16Le, TextEncoding::kUtf16Be, TextEncoding::kWindows1252}) {
    auto whole = tw::files::decode_text_as(bytes, encoding);
    auto parted = decode_in_parts(bytes, encoding, part_bytes);
    if (whole.ok() != parted.ok()) __builtin_trap();
    if (whole.ok() ? *whole != *parted : whole.error().message != parted.error().message) __builtin_trap();
  }
  std::vector<std::size_t> starts;
  std::vector<tw::text::Utf8PartValidator> validators;
  for (std::size_t at = 0; at < bytes.size(); at += part_bytes) {
    starts.push_back(at);
    validators.emplace_back();
    validators.back().add(std::string_view(bytes).substr(at, part_bytes));
  }
  if (tw::text::join_utf8_parts(bytes, starts, validators) != tw::text::is_valid_utf8(bytes)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  auto decoded = tw::files::detect_and_decode(bytes);
  if (decoded.ok()) {
    if (!tw::text::is_valid_utf8(decoded->text)) __builtin_trap();
    expect_round_trip(decoded->text, decoded->encoding);
    for (auto encoding : {TextEncoding::kUtf8, TextEncoding::kUtf8Bom, TextEncoding::kUtf16Le,
                          TextEncoding::kUtf16Be, TextEncoding::kWindows1252})
      expect_round_trip(decoded->text, encoding);
  }
  for (auto encoding : {TextEncoding::kUtf8, TextEncoding::kUtf16Le, TextEncoding::kWindows1252}) {
    auto as = tw::files::decode_text_as(bytes, encoding);
    if (as.ok() && !tw::text::is_valid_utf8(*as)) __builtin_trap();
  }
  expect_parts_agree(bytes);
  return 0;
}
