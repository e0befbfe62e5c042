#include "files/decode.h"

#include <algorithm>
#include <array>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "files/large_buffer.h"
#include "files/windows1252.h"
#include "text/byte_scan.h"
#include "text/utf8.h"

namespace tw::files {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr char kTooLarge[] = "Decoded text exceeds the maximum supported size of 200 MB.";
constexpr char kUnpairedSurrogate[] = "UTF-16 input contains an unpaired surrogate.";
constexpr char kUndefinedWindows1252[] = "The file contains bytes that are undefined in Windows-1252.";
constexpr char kUtf32[] = "UTF-32 files are not supported.";
constexpr char kInvalidUtf8[] = "The file is not valid UTF-8.";

bool is_high_surrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::uint32_t load_unit(const unsigned char* p, bool little_endian) {
  return little_endian ? (p[0] | (std::uint32_t{p[1]} << 8)) : ((std::uint32_t{p[0]} << 8) | p[1]);
}

bool is_ascii_unit(const unsigned char* p, bool little_endian) {
  return little_endian ? p[0] < 0x80 && p[1] == 0 : p[0] == 0 && p[1] < 0x80;
}

// Number of leading ASCII units (text byte below 0x80, other byte zero) among `units` at p.
template <bool kLittleEndian>
std::size_t ascii_unit_run(const unsigned char* p, std::size_t units) {
  std::size_t k = 0;
#ifdef __SSE2__
  const __m128i non_ascii = kLittleEndian ? _mm_set1_epi16(static_cast<short>(0xFF80)) : _mm_set1_epi16(static_cast<short>(0x80FF));
  while (k + 8 <= units) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * k));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, non_ascii), _mm_setzero_si128())) != 0xFFFF) break;
    k += 8;
  }
#endif
  while (k < units && is_ascii_unit(p + 2 * k, kLittleEndian)) ++k;
  return k;
}

// Writes the text bytes of `units` ASCII units at p to out.
template <bool kLittleEndian>
void narrow_ascii_units(const unsigned char* p, std::size_t units, char* out) {
  std::size_t k = 0;
#ifdef __SSE2__
  for (; k + 16 <= units; k += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * k));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * k + 16));
    if (!kLittleEndian) {
      a = _mm_srli_epi16(a, 8);
      b = _mm_srli_epi16(b, 8);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(a, b));
  }
#endif
  for (; k < units; ++k) out[k] = static_cast<char>(p[2 * k + (kLittleEndian ? 0 : 1)]);
}

// Walks UTF-16 code units. `Sink` sees runs of ASCII units (ascii_units) and single code points;
// it answers false when the output would pass the size limit.
template <bool kLittleEndian, class Sink>
Status walk_utf16(std::string_view bytes, Sink& sink) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  std::size_t k = 0;
  while (k < units) {
    std::size_t run = ascii_unit_run<kLittleEndian>(p + 2 * k, units - k);
    if (run > 0) {
      if (!sink.template ascii_units<kLittleEndian>(p + 2 * k, run)) return fail(kTooLarge);
      k += run;
      continue;
    }
    std::uint32_t u = load_unit(p + 2 * k, kLittleEndian);
    char32_t cp = u;
    if (is_high_surrogate(u)) {
      if (k + 1 >= units || !is_low_surrogate(load_unit(p + 2 * k + 2, kLittleEndian))) return fail(kUnpairedSurrogate);
      cp = 0x10000 + ((u - 0xD800) << 10) + (load_unit(p + 2 * k + 2, kLittleEndian) - 0xDC00);
      ++k;
    } else if (is_low_surrogate(u)) {
      return fail(kUnpairedSurrogate);
    }
    ++k;
    if (!sink.code_point(cp)) return fail(kTooLarge);
  }
  return {};
}

template <class Sink>
Status walk_utf16(std::string_view bytes, bool little_endian, Sink& sink) {
  return little_endian ? walk_utf16<true>(bytes, sink) : walk_utf16<false>(bytes, sink);
}


struct Utf8LengthCounter {
  std::size_t total = 0;
  template <bool>
  bool ascii_units(const unsigned char*, std::size_t units) {
    return (total += units) <= kMaxTextBytes;
  }
  bool code_point(char32_t cp) { return (total += text::utf8_length(cp)) <= kMaxTextBytes; }
};

struct Utf8Writer {
  char* out;
  template <bool kLittleEndian>
  bool ascii_units(const unsigned char* p, std::size_t units) {
    narrow_ascii_units<kLittleEndian>(p, units, out);
    out += units;
    return true;
  }
  bool code_point(char32_t cp) {
    out += text::put_utf8(out, cp);
    return true;
  }
};

// UTF-8 form of every Windows-1252 byte (undefined bytes have length 0).
struct Windows1252Utf8 {
  std::array<std::array<char, 3>, 256> bytes{};
  std::array<unsigned char, 256> length{};
};

const Windows1252Utf8& windows1252_utf8() {
  static const Windows1252Utf8 table = [] {
    Windows1252Utf8 t;
    for (int b = 0; b < 256; ++b) {
      auto byte = static_cast<unsigned char>(b);
      if (is_undefined_windows1252_byte(byte)) continue;
      t.length[byte] = static_cast<unsigned char>(text::put_utf8(t.bytes[byte].data(), windows1252_code_point(byte)));
    }
    return t;
  }();
  return table;
}

Result<std::string> decode_windows1252(std::string_view bytes) {
  const auto& table = windows1252_utf8();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  // One pass finds undefined bytes (which win over the size failure) and the exact output length.
  std::size_t total = 0;
  bool undefined = false;
  for (std::size_t i = 0; i < n;) {
    std::size_t run = text::ascii_prefix_length(p + i, n - i);
    total += run;
    i += run;
    for (; i < n && p[i] >= 0x80; ++i) {
      total += table.length[p[i]];
      undefined |= table.length[p[i]] == 0;
    }
  }
  if (undefined) return fail(kUndefinedWindows1252);
  if (total > kMaxTextBytes) return fail(kTooLarge);
  // Three spare bytes let every character be copied as a fixed three-byte block.
  std::string text = make_large_buffer(total + 3);
  char* out = text.data();
  for (std::size_t i = 0; i < n;) {
    std::size_t run = text::ascii_prefix_length(p + i, n - i);
    std::memcpy(out, p + i, run);
    out += run;
    i += run;
    for (; i < n && p[i] >= 0x80; ++i) {
      const auto& utf8 = table.bytes[p[i]];
      std::memcpy(out, utf8.data(), 3);
      out += table.length[p[i]];
    }
  }
  text.resize(total);
  return text;
}

bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

Result<std::string> decode_utf8(std::string bytes) {
  if (!text::is_valid_utf8(bytes)) return fail(kInvalidUtf8);
  return bytes;
}

}  // namespace

bool has_utf32_bom(std::string_view bytes) {
  return bytes.size() >= 4 &&
         (bytes.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
          bytes.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4));
}

bool looks_like_bomless_utf16(std::string_view bytes, bool little_endian) {
  std::size_t sample = std::min(bytes.size(), kDetectionSampleBytes);
  if (bytes.size() < 4 || sample % 2 != 0) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t units = sample / 2;
  std::size_t ascii_like = 0;
  std::size_t zero_text = 0;
  for (std::size_t k = 0; k < units; ++k) {
    unsigned char text_byte = little_endian ? p[2 * k] : p[2 * k + 1];
    unsigned char other = little_endian ? p[2 * k + 1] : p[2 * k];
    if (text_byte == 0) ++zero_text;
    else if (other == 0) ++ascii_like;
  }
  if (10 * ascii_like < 3 * units || 20 * zero_text > units) return false;
  return decode_utf16(bytes.substr(0, sample), little_endian).ok();
}

bool looks_binary(std::string_view bytes) {
  std::size_t sample = std::min(bytes.size(), kDetectionSampleBytes);
  if (sample == 0) return false;
  std::size_t controls = 0;
  for (std::size_t i = 0; i < sample; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0) return true;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r') ++controls;
  }
  return 100 * controls > 5 * sample;
}

Result<std::string> decode_utf16(std::string_view bytes, bool little_endian) {
  if (bytes.size() % 2 != 0) return fail("UTF-16 input has an incomplete trailing code unit.");
  // Measuring first gives one exact allocation: 200 MB inputs must not grow a buffer by doubling.
  Utf8LengthCounter counter;
  if (Status s = walk_utf16(bytes, little_endian, counter); !s) return fail(s.error());
  std::string text = make_large_buffer(counter.total);
  Utf8Writer writer{text.data()};
  (void)walk_utf16(bytes, little_endian, writer);
  return text;
}

Result<std::string> decode_text_as(std::string bytes, TextEncoding encoding) {
  if (has_utf32_bom(bytes)) return fail(kUtf32);
  switch (encoding) {
    case TextEncoding::kUtf8:
      if (starts_with(bytes, kUtf8Bom)) return fail("This file has a UTF-8 BOM. Reopen it as UTF-8 with BOM.");
      return decode_utf8(std::move(bytes));
    case TextEncoding::kUtf8Bom:
      if (starts_with(bytes, kUtf8Bom)) bytes.erase(0, kUtf8Bom.size());
      return decode_utf8(std::move(bytes));
    case TextEncoding::kUtf16Le:
      if (starts_with(bytes, kUtf16BeBom)) return fail("The file has a UTF-16 BE BOM, not UTF-16 LE.");
      return decode_utf16(std::string_view(bytes).substr(starts_with(bytes, kUtf16LeBom) ? 2 : 0), true);
    case TextEncoding::kUtf16Be:
      if (starts_with(bytes, kUtf16LeBom)) return fail("The file has a UTF-16 LE BOM, not UTF-16 BE.");
      return decode_utf16(std::string_view(bytes).substr(starts_with(bytes, kUtf16BeBom) ? 2 : 0), false);
    case TextEncoding::kWindows1252:
      return decode_windows1252(bytes);
  }
  return fail("Unsupported character encoding");
}

Result<DecodedText, ReadFileError> detect_and_decode(std::string bytes) {
  if (has_utf32_bom(bytes)) return fail(kUtf32);
  auto decode_with_bom = [&](TextEncoding encoding) -> Result<DecodedText, ReadFileError> {
    Result<std::string> text = decode_text_as(std::move(bytes), encoding);
    if (!text) return fail(std::move(text).error());
    return DecodedText{std::move(text).value(), encoding};
  };
  if (starts_with(bytes, kUtf8Bom)) return decode_with_bom(TextEncoding::kUtf8Bom);
  if (starts_with(bytes, kUtf16LeBom)) return decode_with_bom(TextEncoding::kUtf16Le);
  if (starts_with(bytes, kUtf16BeBom)) return decode_with_bom(TextEncoding::kUtf16Be);
  if (looks_like_bomless_utf16(bytes, true)) {
    return Err<ReadFileError>{EncodingChoice{TextEncoding::kUtf16Le, EncodingChoiceReason::kBomlessUtf16}};
  }
  if (looks_like_bomless_utf16(bytes, false)) {
    return Err<ReadFileError>{EncodingChoice{TextEncoding::kUtf16Be, EncodingChoiceReason::kBomlessUtf16}};
  }
  if (looks_binary(bytes)) return fail("This appears to be a binary file, not a text document.");
  if (text::is_valid_utf8(bytes)) return DecodedText{std::move(bytes), TextEncoding::kUtf8};
  if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return is_undefined_windows1252_byte(static_cast<unsigned char>(c)); })) {
    return fail("The file's character encoding is unsupported or invalid.");
  }
  return Err<ReadFileError>{EncodingChoice{TextEncoding::kWindows1252, EncodingChoiceReason::kLegacySingleByte}};
}

}  // namespace tw::files
