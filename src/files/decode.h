// Turning a file's bytes into UTF-8 text: strict decoding in a chosen encoding, or detection.
// Detection never guesses between plausible encodings: BOM-less UTF-16 and non-UTF-8 single-byte
// text come back as an encoding choice for the user.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Decoding UTF-16 or Windows-1252 in parts on several threads (a large file read side by side): each
// part is measured, the text is laid out from the measures, then each part decodes straight into its
// place. The text and the errors are those of one StreamingDecoder over all the bytes.
class PartedDecoding {
 public:
  // `head`: the input's first four bytes, or all of a shorter input; they decide any byte-order mark.
  PartedDecoding(TextEncoding encoding, std::string_view head);

  // A byte-order mark that contradicts the encoding: the answer, whatever follows.
  const char* mark_fault() const { return mark_fault_; }
  // Where the text's bytes begin, past a mark the encoding skips. The parts cover the input from there
  // and are cut an even number of bytes apart, so that no cut splits a UTF-16 code unit.
  std::size_t text_start() const { return text_start_; }

  // What one part holds, from its bytes in order.
  class Measure {
   public:
    void add(std::string_view bytes);

   private:
    friend class PartedDecoding;
    explicit Measure(TextEncoding encoding) : encoding_(encoding) {}
    template <bool kLittleEndian>
    void add_units(const unsigned char* p, std::size_t units);

    TextEncoding encoding_;
    std::size_t bytes_ = 0;
    std::size_t text_bytes_ = 0;  // of what comes before any fault
    bool fault_ = false;          // an unpaired surrogate or an undefined byte
    // UTF-16: a unit split between two pieces, a low surrogate that opens the part (the other half of
    // a pair the previous part ends, or unpaired), and a high surrogate at the end of the bytes so far.
    int split_byte_ = -1;
    bool started_ = false;
    bool leading_low_ = false;
    unsigned char low_[2] = {};
    std::uint32_t high_ = 0;
  };
  Measure measure() const { return Measure(encoding_); }

  // Where one part's text goes: a pair cut by the part's end is written whole by this part, from the
  // low surrogate that opens the next.
  struct Place {
    std::size_t offset = 0;
    std::size_t size = 0;
    bool skips_low = false;
    bool ends_pair = false;
    unsigned char low[2] = {};
  };
  struct Layout {
    std::size_t text_bytes = 0;
    std::vector<Place> places;
  };
  // From the measures of every part, in order: the text's layout, or the decoding's error.
  Result<Layout> lay_out(std::span<const Measure> parts) const;

  // Decodes one part's bytes, given in order, into its place in the text.
  class Writer {
   public:
    void add(std::string_view bytes);
    // False when the bytes were not those measured (the file changed meanwhile): the text is then wrong.
    bool finish();

   private:
    friend class PartedDecoding;
    Writer(TextEncoding encoding, const Place& place, char* text)
        : encoding_(encoding), out_(text + place.offset), end_(out_ + place.size), place_(place) {}
    template <bool kLittleEndian>
    void add_units(const unsigned char* p, std::size_t units);
    bool put(char32_t code_point);

    TextEncoding encoding_;
    char* out_;
    char* end_;
    Place place_;
    bool ok_ = true;
    int split_byte_ = -1;
    bool started_ = false;
    std::uint32_t high_ = 0;
  };
  Writer writer(const Place& place, char* text) const { return Writer(encoding_, place, text); }

 private:
  TextEncoding encoding_;
  std::size_t text_start_ = 0;
  const char* mark_fault_ = nullptr;
};

// Byte-order marks, then BOM-less UTF-16, binary content, UTF-8 and finally Windows-1252.
Result<DecodedText, ReadFileError> detect_and_decode(std::string bytes, KnownUtf8Validity valid_utf8 = {});

}  // namespace tw::files
