// Turning a file's bytes into UTF-8 text: strict decoding in a chosen encoding, or detection.
// Detection never guesses between plausible encodings: BOM-less UTF-16 and non-UTF-8 single-byte
// text come back as an encoding choice for the user.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "files/read_error.h"
#include "files/text_format.h"

namespace tw::files {

struct DecodedText {
  std::string text;
  TextEncoding encoding;
};

// The UTF-16 and binary tests look at this many leading bytes only.
inline constexpr std::size_t kDetectionSampleBytes = 65'536;

bool has_utf32_bom(std::string_view bytes);
bool looks_like_bomless_utf16(std::string_view bytes, bool little_endian);
bool looks_binary(std::string_view bytes);

Result<std::string> decode_utf16(std::string_view bytes, bool little_endian);

// Whether the bytes are valid UTF-8, when the reader has checked them already (none: not checked).
using KnownUtf8Validity = std::optional<bool>;

// Strict decoding in `encoding`. Takes the bytes by value so valid UTF-8 becomes the text without a copy.
Result<std::string> decode_text_as(std::string bytes, TextEncoding encoding, KnownUtf8Validity valid_utf8 = {});

// Decodes UTF-16 or Windows-1252 from bytes that arrive in pieces of any size, straight into one text
// sized from the size the input is expected to have. The answer is what decode_text_as gives for all
// the bytes at once, errors included: a fault only stops the decoding, the bytes after it still count.
class StreamingDecoder {
 public:
  // Whether `encoding` is decoded as the bytes arrive (UTF-8 is the bytes themselves).
  static bool decodes(TextEncoding encoding);

  StreamingDecoder(TextEncoding encoding, std::size_t expected_bytes);
  StreamingDecoder(StreamingDecoder&&) noexcept;
  StreamingDecoder& operator=(StreamingDecoder&&) noexcept;
  ~StreamingDecoder();

  void add(std::string_view bytes);
  Result<std::string> finish() &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Byte-order marks, then BOM-less UTF-16, binary content, UTF-8 and finally Windows-1252.
Result<DecodedText, ReadFileError> detect_and_decode(std::string bytes, KnownUtf8Validity valid_utf8 = {});

}  // namespace tw::files
