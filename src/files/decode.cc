#include "files/decode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <variant>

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
char32_t pair_code_point(std::uint32_t high, std::uint32_t low) { return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00); }

template <bool kLittleEndian>
std::uint32_t load_unit(const unsigned char* p) {
  return kLittleEndian ? (p[0] | (std::uint32_t{p[1]} << 8)) : ((std::uint32_t{p[0]} << 8) | p[1]);
}

#ifdef __SSE2__
// Whether the 16 units at p are all ASCII; if so, writes their 16 bytes at `out` unless it is null.
template <bool kLittleEndian>
bool ascii_units(const unsigned char* p, char* out) {
  const __m128i non_ascii = kLittleEndian ? _mm_set1_epi16(static_cast<short>(0xFF80))
                                          : _mm_set1_epi16(static_cast<short>(0x80FF));
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(_mm_or_si128(a, b), non_ascii), _mm_setzero_si128())) != 0xFFFF) {
    return false;
  }
  if (out) {
    if (!kLittleEndian) {
      a = _mm_srli_epi16(a, 8);
      b = _mm_srli_epi16(b, 8);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
  }
  return true;
}
#endif

// Hands `units` the whole two-byte units of a chunk: a byte the chunk before left over joins the first one,
// and an odd last byte waits for the next chunk. `stopped` says whether the units handed so far failed.
template <class Units, class Stopped>
void add_unit_bytes(int& split_byte, const unsigned char* p, std::size_t n, const Units& units, const Stopped& stopped) {
  if (split_byte >= 0) {
    const unsigned char unit[2] = {static_cast<unsigned char>(split_byte), p[0]};
    split_byte = -1;
    ++p;
    --n;
    units(unit, 1);
    if (stopped()) return;
  }
  units(p, n / 2);
  if (n % 2 != 0) split_byte = p[n - 1];
}

// Decoded text grows block by block inside capacity reserved up front: one pass over the input, the
// zero fill of each block is still in cache when the decoder overwrites it, and only the pages the text
// reaches are ever touched.
class BlockOutput {
 public:
  // `max_bytes_per_input` bounds the output of one input block of `block` bytes.
  BlockOutput(std::size_t input_bytes, std::size_t block, std::size_t max_bytes_per_input)
      : room_(block * max_bytes_per_input) {
    // Past the limit a decoder stops writing, so the text never needs more than the limit and a block.
    reserve_large(text_, std::min(input_bytes * max_bytes_per_input, kMaxTextBytes) + room_);
  }
  // Where the next block's output goes.
  char* begin_block() {
    text_.resize(used_ + room_);
    return text_.data() + used_;
  }
  void end_block(const char* out) { used_ = static_cast<std::size_t>(out - text_.data()); }
  std::size_t used() const { return used_; }
  std::string finish() && {
    text_.resize(used_);
    return std::move(text_);
  }

 private:
  std::string text_;
  std::size_t used_ = 0;
  std::size_t room_;
};

// Input bytes a decoder handles between two output checks.
constexpr std::size_t kDecodeBlockBytes = 65'536;

// Decodes UTF-16 in one pass over pieces of any size: 16 ASCII units at a time, the rest unit by
// unit. A unit split between two pieces waits for its second byte, a high surrogate at a piece's end
// for the unit after it. The first fault in input order wins, the size limit included; an odd byte
// count wins over every fault.
template <bool kLittleEndian>
class Utf16Decoder {
 public:
  static constexpr std::size_t kBlockUnits = kDecodeBlockBytes / 2;

  // A unit gives at most three bytes (a pair, two units, gives four); a block's output may hold a pair
  // begun in the previous piece and one ending a unit past the block.
  explicit Utf16Decoder(std::size_t expected_bytes) : output_(expected_bytes / 2, kBlockUnits + 2, 3) {}

  void add(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    total_bytes_ += n;
    if (fault_ || n == 0) return;
    add_unit_bytes(split_byte_, p, n, [this](const unsigned char* q, std::size_t count) { decode_units(q, count); },
                   [this] { return fault_ != nullptr; });
  }

  Result<std::string> finish() && {
    if (total_bytes_ % 2 != 0) return fail("UTF-16 input has an incomplete trailing code unit.");
    if (fault_) return fail(fault_);
    if (high_) return fail(output_.used() > kMaxTextBytes ? kTooLarge : kUnpairedSurrogate);
    return std::move(output_).finish();
  }

 private:
  void stop(const char* fault) { fault_ = output_.used() > kMaxTextBytes ? kTooLarge : fault; }

  void decode_units(const unsigned char* p, std::size_t units) {
    std::size_t k = 0;
    while (k < units) {
      const std::size_t block_end = std::min(units, k + kBlockUnits);
      char* out = output_.begin_block();
      if (high_) {
        // The pair began at the end of the previous piece.
        const std::uint32_t low = load_unit<kLittleEndian>(p);
        if (!is_low_surrogate(low)) return stop(kUnpairedSurrogate);
        out += text::put_utf8(out, pair_code_point(high_, low));
        high_ = 0;
        k = 1;
      }
      while (k < block_end) {
#ifdef __SSE2__
        if (k + 16 <= block_end && ascii_units<kLittleEndian>(p + 2 * k, out)) {
          out += 16;
          k += 16;
          continue;
        }
#endif
        // Unit by unit up to the next block of 16 (or the end), then the fast path again.
        const std::size_t stop_at = std::min(block_end, k + 16);
        while (k < stop_at) {
          const std::uint32_t u = load_unit<kLittleEndian>(p + 2 * k);
          if (u < 0x80) {
            *out++ = static_cast<char>(u);
            ++k;
            continue;
          }
          char32_t cp = u;
          if (is_high_surrogate(u)) {
            if (k + 1 >= units) {
              // Its low half, if any, comes with the next piece.
              high_ = u;
              output_.end_block(out);
              return;
            }
            const std::uint32_t low = load_unit<kLittleEndian>(p + 2 * k + 2);
            if (!is_low_surrogate(low)) {
              output_.end_block(out);
              return stop(kUnpairedSurrogate);
            }
            cp = pair_code_point(u, low);
            ++k;
          } else if (is_low_surrogate(u)) {
            output_.end_block(out);
            return stop(kUnpairedSurrogate);
          }
          ++k;
          out += text::put_utf8(out, cp);
        }
      }
      output_.end_block(out);
      if (output_.used() > kMaxTextBytes) return stop(kTooLarge);
    }
  }

  BlockOutput output_;
  std::size_t total_bytes_ = 0;
  int split_byte_ = -1;
  std::uint32_t high_ = 0;  // a high surrogate waiting for the next piece
  const char* fault_ = nullptr;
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

bool has_undefined_windows1252_byte(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n;) {
    i += text::ascii_prefix_length(p + i, n - i);
    for (; i < n && p[i] >= 0x80; ++i) {
      if (is_undefined_windows1252_byte(p[i])) return true;
    }
  }
  return false;
}

// One pass over pieces of any size: ASCII runs are copied as they are, other bytes through the table.
// An undefined byte anywhere wins over the size limit, so past the limit the rest is only searched for one.
class Windows1252Decoder {
 public:
  // Each character is copied as a fixed three-byte block: two spare bytes past the block's worst case.
  explicit Windows1252Decoder(std::size_t expected_bytes) : output_(expected_bytes, kDecodeBlockBytes + 1, 3) {}

  void add(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (undefined_) return;
    if (too_large_) {
      undefined_ = has_undefined_windows1252_byte(p, n);
      return;
    }
    const auto& table = windows1252_utf8();
    for (std::size_t i = 0; i < n;) {
      const std::size_t block_end = std::min(n, i + kDecodeBlockBytes);
      char* out = output_.begin_block();
      while (i < block_end) {
        const std::size_t run = text::ascii_prefix_length(p + i, block_end - i);
        std::memcpy(out, p + i, run);
        out += run;
        i += run;
        for (; i < block_end && p[i] >= 0x80; ++i) {
          const unsigned char length = table.length[p[i]];
          if (length == 0) {
            undefined_ = true;
            return;
          }
          std::memcpy(out, table.bytes[p[i]].data(), 3);
          out += length;
        }
      }
      output_.end_block(out);
      if (output_.used() > kMaxTextBytes) {
        too_large_ = true;
        undefined_ = has_undefined_windows1252_byte(p + i, n - i);
        return;
      }
    }
  }

  Result<std::string> finish() && {
    if (undefined_) return fail(kUndefinedWindows1252);
    if (too_large_) return fail(kTooLarge);
    return std::move(output_).finish();
  }

 private:
  BlockOutput output_;
  bool too_large_ = false;
  bool undefined_ = false;
};

bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// What the input's first bytes (four, or all of a shorter input) say before any decoding: a mark that
// contradicts the encoding, or how many bytes of a mark the decoding skips.
struct MarkVerdict {
  const char* fault = nullptr;
  std::size_t skip = 0;
};

// A UTF-32 mark is refused unless the chosen encoding reads those bytes itself: FF FE 00 00 opens UTF-16 LE
// text whose first character is U+0000, and every byte is a Windows-1252 character.
bool refuses_utf32_mark(TextEncoding encoding) {
  return encoding != TextEncoding::kUtf16Le && encoding != TextEncoding::kWindows1252;
}

// FF FE 00 00 opens UTF-32 LE and UTF-16 LE text that begins with U+0000 alike: only bytes that read as
// UTF-32 code points are taken for UTF-32.
bool reads_as_utf32(std::string_view bytes) {
  if (!has_utf32_bom(bytes)) return false;
  if (bytes[0] == '\0') return true;  // 00 00 FE FF opens no UTF-16 LE text
  if (bytes.size() % 4 != 0) return false;
  const std::size_t sample = std::min(bytes.size(), kDetectionSampleBytes);
  for (std::size_t at = 4; at + 4 <= sample; at += 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const std::uint32_t u = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
    if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return false;
  }
  return true;
}

MarkVerdict read_mark(TextEncoding encoding, std::string_view head) {
  if (refuses_utf32_mark(encoding) && has_utf32_bom(head)) return {kUtf32};
  if (encoding == TextEncoding::kUtf16Le || encoding == TextEncoding::kUtf16Be) {
    const bool little_endian = encoding == TextEncoding::kUtf16Le;
    if (starts_with(head, little_endian ? kUtf16BeBom : kUtf16LeBom)) {
      return {little_endian ? "The file has a UTF-16 BE BOM, not UTF-16 LE." : "The file has a UTF-16 LE BOM, not UTF-16 BE."};
    }
    if (starts_with(head, little_endian ? kUtf16LeBom : kUtf16BeBom)) return {nullptr, 2};
  }
  return {};
}

const char* too_large_or(std::size_t text_bytes, const char* fault) { return text_bytes > kMaxTextBytes ? kTooLarge : fault; }

Result<std::string> decode_utf8(std::string bytes, KnownUtf8Validity valid_utf8) {
  if (!(valid_utf8 ? *valid_utf8 : text::is_valid_utf8(bytes))) return fail(kInvalidUtf8);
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
  auto decode = [bytes](auto decoder) {
    decoder.add(bytes);
    return std::move(decoder).finish();
  };
  return little_endian ? decode(Utf16Decoder<true>(bytes.size())) : decode(Utf16Decoder<false>(bytes.size()));
}

struct StreamingDecoder::State {
  TextEncoding encoding;
  std::size_t expected_bytes;
  // The first bytes, held until they show any byte-order mark.
  std::string head;
  bool started = false;
  // A mark that contradicts the encoding: final, whatever follows.
  const char* mark_fault = nullptr;
  std::variant<std::monostate, Utf16Decoder<true>, Utf16Decoder<false>, Windows1252Decoder> decoder;

  // Decides on the head as decode_text_as does on the whole input.
  void start() {
    started = true;
    const MarkVerdict mark = read_mark(encoding, head);
    if (mark.fault) {
      mark_fault = mark.fault;
      return;
    }
    if (encoding == TextEncoding::kUtf16Le) decoder.emplace<Utf16Decoder<true>>(expected_bytes);
    else if (encoding == TextEncoding::kUtf16Be) decoder.emplace<Utf16Decoder<false>>(expected_bytes);
    else decoder.emplace<Windows1252Decoder>(expected_bytes);
    feed(std::string_view(head).substr(mark.skip));
  }

  void feed(std::string_view bytes) {
    std::visit(
        [bytes](auto& d) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(d)>, std::monostate>) d.add(bytes);
        },
        decoder);
  }
};

bool StreamingDecoder::decodes(TextEncoding encoding) {
  return encoding == TextEncoding::kUtf16Le || encoding == TextEncoding::kUtf16Be ||
         encoding == TextEncoding::kWindows1252;
}

StreamingDecoder::StreamingDecoder(TextEncoding encoding, std::size_t expected_bytes)
    : state_(std::make_unique<State>(State{encoding, expected_bytes, {}, false, nullptr, {}})) {}
StreamingDecoder::StreamingDecoder(StreamingDecoder&&) noexcept = default;
StreamingDecoder& StreamingDecoder::operator=(StreamingDecoder&&) noexcept = default;
StreamingDecoder::~StreamingDecoder() = default;

void StreamingDecoder::add(std::string_view bytes) {
  State& s = *state_;
  if (!s.started) {
    // Four bytes tell every mark apart.
    const std::size_t take = std::min(bytes.size(), 4 - s.head.size());
    s.head.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (s.head.size() < 4) return;
    s.start();
  }
  if (!s.mark_fault) s.feed(bytes);
}

Result<std::string> StreamingDecoder::finish() && {
  State& s = *state_;
  if (!s.started) s.start();
  if (s.mark_fault) return fail(s.mark_fault);
  return std::visit(
      [](auto& d) -> Result<std::string> {
        if constexpr (std::is_same_v<std::decay_t<decltype(d)>, std::monostate>) {
          return fail("Unsupported character encoding");
        } else {
          return std::move(d).finish();
        }
      },
      s.decoder);
}

PartedDecoding::PartedDecoding(TextEncoding encoding, std::string_view head) : encoding_(encoding) {
  const MarkVerdict mark = read_mark(encoding, head.substr(0, 4));
  mark_fault_ = mark.fault;
  text_start_ = mark.skip;
}

// The measure of a UTF-16 part walks its units as Utf16Decoder does, counting instead of writing. Only
// its first unit is read differently: a low surrogate there may end a pair the previous part began,
// which lay_out decides (in the first part it is unpaired).
template <bool kLittleEndian>
void PartedDecoding::Measure::add_units(const unsigned char* p, std::size_t units) {
  std::size_t k = 0;
  if (!started_ && units > 0) {
    started_ = true;
    if (is_low_surrogate(load_unit<kLittleEndian>(p))) {
      leading_low_ = true;
      std::memcpy(low_, p, 2);
      k = 1;
    }
  }
  if (high_ && k < units) {
    if (!is_low_surrogate(load_unit<kLittleEndian>(p + 2 * k))) {
      fault_ = true;
      return;
    }
    text_bytes_ += 4;
    high_ = 0;
    ++k;
  }
  std::size_t text = 0;
  while (k < units) {
#ifdef __SSE2__
    if (k + 16 <= units && ascii_units<kLittleEndian>(p + 2 * k, nullptr)) {
      text += 16;
      k += 16;
      continue;
    }
#endif
    const std::size_t stop_at = std::min(units, k + 16);
    while (k < stop_at) {
      const std::uint32_t u = load_unit<kLittleEndian>(p + 2 * k);
      if (u < 0x80) {
        ++text;
        ++k;
      } else if (is_high_surrogate(u)) {
        if (k + 1 >= units) {
          high_ = u;
          k = units;
        } else if (is_low_surrogate(load_unit<kLittleEndian>(p + 2 * k + 2))) {
          text += 4;
          k += 2;
        } else {
          fault_ = true;
          text_bytes_ += text;
          return;
        }
      } else if (is_low_surrogate(u)) {
        fault_ = true;
        text_bytes_ += text;
        return;
      } else {
        text += u < 0x800 ? 2 : 3;
        ++k;
      }
    }
  }
  text_bytes_ += text;
}

void PartedDecoding::Measure::add(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  bytes_ += n;
  if (fault_ || n == 0) return;
  if (encoding_ == TextEncoding::kWindows1252) {
    const auto& table = windows1252_utf8();
    std::size_t text = 0;
    for (std::size_t i = 0; i < n;) {
      const std::size_t run = text::ascii_prefix_length(p + i, n - i);
      text += run;
      i += run;
      for (; i < n && p[i] >= 0x80; ++i) {
        if (table.length[p[i]] == 0) {
          fault_ = true;
          return;
        }
        text += table.length[p[i]];
      }
    }
    text_bytes_ += text;
    return;
  }
  const bool little_endian = encoding_ == TextEncoding::kUtf16Le;
  add_unit_bytes(split_byte_, p, n, [&](const unsigned char* q, std::size_t count) {
    if (little_endian) add_units<true>(q, count);
    else add_units<false>(q, count);
  }, [&] { return fault_; });
}

// The first fault in input order decides, as in one pass: an odd byte count over everything, then the
// size limit when the text before the fault already exceeds it.
Result<PartedDecoding::Layout> PartedDecoding::lay_out(std::span<const Measure> parts) const {
  if (mark_fault_) return fail(mark_fault_);
  Layout layout;
  layout.places.resize(parts.size());
  std::size_t text = 0;
  if (encoding_ == TextEncoding::kWindows1252) {
    for (const Measure& part : parts) {
      if (part.fault_) return fail(kUndefinedWindows1252);
    }
    for (std::size_t k = 0; k < parts.size(); ++k) {
      layout.places[k].offset = text;
      layout.places[k].size = parts[k].text_bytes_;
      text += parts[k].text_bytes_;
    }
    if (text > kMaxTextBytes) return fail(kTooLarge);
    layout.text_bytes = text;
    return layout;
  }
  std::size_t input_bytes = 0;
  for (const Measure& part : parts) input_bytes += part.bytes_;
  if (input_bytes % 2 != 0) return fail("UTF-16 input has an incomplete trailing code unit.");
  bool pair_open = false;  // the previous part ends with a high surrogate
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const Measure& part = parts[k];
    if (part.leading_low_) {
      if (!pair_open) return fail(too_large_or(text, kUnpairedSurrogate));
      Place& previous = layout.places[k - 1];
      previous.ends_pair = true;
      std::memcpy(previous.low, part.low_, 2);
      previous.size += 4;
      text += 4;
      layout.places[k].skips_low = true;
    } else if (pair_open) {
      return fail(too_large_or(text, kUnpairedSurrogate));
    }
    if (part.fault_) return fail(too_large_or(text + part.text_bytes_, kUnpairedSurrogate));
    layout.places[k].offset = text;
    layout.places[k].size = part.text_bytes_;
    text += part.text_bytes_;
    pair_open = part.high_ != 0;
  }
  if (pair_open) return fail(too_large_or(text, kUnpairedSurrogate));
  if (text > kMaxTextBytes) return fail(kTooLarge);
  layout.text_bytes = text;
  return layout;
}

bool PartedDecoding::Writer::put(char32_t code_point) {
  if (static_cast<std::size_t>(end_ - out_) < text::utf8_length(code_point)) return ok_ = false;
  out_ += text::put_utf8(out_, code_point);
  return true;
}

// As the measure walks, writing: every write is checked against the end of the place, which bytes that
// changed since the measure could otherwise overrun.
template <bool kLittleEndian>
void PartedDecoding::Writer::add_units(const unsigned char* p, std::size_t units) {
  std::size_t k = 0;
  if (!started_ && units > 0) {
    started_ = true;
    if (place_.skips_low) {
      if (!is_low_surrogate(load_unit<kLittleEndian>(p))) {
        ok_ = false;
        return;
      }
      k = 1;
    }
  }
  if (high_ && k < units) {
    const std::uint32_t low = load_unit<kLittleEndian>(p + 2 * k);
    if (!is_low_surrogate(low)) {
      ok_ = false;
      return;
    }
    if (!put(pair_code_point(high_, low))) return;
    high_ = 0;
    ++k;
  }
  while (k < units) {
#ifdef __SSE2__
    if (k + 16 <= units && end_ - out_ >= 16 && ascii_units<kLittleEndian>(p + 2 * k, out_)) {
      out_ += 16;
      k += 16;
      continue;
    }
#endif
    const std::size_t stop_at = std::min(units, k + 16);
    while (k < stop_at) {
      const std::uint32_t u = load_unit<kLittleEndian>(p + 2 * k);
      if (u < 0x80) {
        if (out_ == end_) {
          ok_ = false;
          return;
        }
        *out_++ = static_cast<char>(u);
        ++k;
        continue;
      }
      char32_t cp = u;
      if (is_high_surrogate(u)) {
        if (k + 1 >= units) {
          high_ = u;
          return;
        }
        const std::uint32_t low = load_unit<kLittleEndian>(p + 2 * k + 2);
        if (!is_low_surrogate(low)) {
          ok_ = false;
          return;
        }
        cp = pair_code_point(u, low);
        ++k;
      } else if (is_low_surrogate(u)) {
        ok_ = false;
        return;
      }
      ++k;
      if (!put(cp)) return;
    }
  }
}

void PartedDecoding::Writer::add(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  if (!ok_ || n == 0) return;
  if (encoding_ == TextEncoding::kWindows1252) {
    const auto& table = windows1252_utf8();
    for (std::size_t i = 0; i < n;) {
      const std::size_t run = text::ascii_prefix_length(p + i, n - i);
      if (static_cast<std::size_t>(end_ - out_) < run) {
        ok_ = false;
        return;
      }
      std::memcpy(out_, p + i, run);
      out_ += run;
      i += run;
      for (; i < n && p[i] >= 0x80; ++i) {
        const unsigned char length = table.length[p[i]];
        const auto room = static_cast<std::size_t>(end_ - out_);
        if (length == 0 || room < length) {
          ok_ = false;
          return;
        }
        // The fixed three-byte copy only where it stays inside the place: the next part's text follows.
        std::memcpy(out_, table.bytes[p[i]].data(), room >= 3 ? 3 : length);
        out_ += length;
      }
    }
    return;
  }
  const bool little_endian = encoding_ == TextEncoding::kUtf16Le;
  add_unit_bytes(split_byte_, p, n, [&](const unsigned char* q, std::size_t count) {
    if (little_endian) add_units<true>(q, count);
    else add_units<false>(q, count);
  }, [&] { return !ok_; });
}

bool PartedDecoding::Writer::finish() {
  if (!ok_ || split_byte_ >= 0) return false;
  if (place_.ends_pair) {
    const bool little_endian = encoding_ == TextEncoding::kUtf16Le;
    const std::uint32_t low = little_endian ? load_unit<true>(place_.low) : load_unit<false>(place_.low);
    if (!high_ || !put(pair_code_point(high_, low))) return false;
    high_ = 0;
  }
  return high_ == 0 && out_ == end_;
}

Result<std::string> decode_text_as(std::string bytes, TextEncoding encoding, KnownUtf8Validity valid_utf8) {
  if (refuses_utf32_mark(encoding) && has_utf32_bom(bytes)) return fail(kUtf32);
  switch (encoding) {
    case TextEncoding::kUtf8:
      // EF BB BF is U+FEFF, a character of the text: UTF-8 text that begins with it is written that way.
      return decode_utf8(std::move(bytes), valid_utf8);
    case TextEncoding::kUtf8Bom:
      // The mark is itself valid UTF-8: the bytes after it are valid exactly when all are.
      if (starts_with(bytes, kUtf8Bom)) bytes.erase(0, kUtf8Bom.size());
      return decode_utf8(std::move(bytes), valid_utf8);
    case TextEncoding::kUtf16Le:
    case TextEncoding::kUtf16Be:
    case TextEncoding::kWindows1252: {
      StreamingDecoder decoder(encoding, bytes.size());
      decoder.add(bytes);
      return std::move(decoder).finish();
    }
  }
  return fail("Unsupported character encoding");
}

Result<DecodedText, ReadFileError> detect_and_decode(std::string bytes, KnownUtf8Validity valid_utf8) {
  if (reads_as_utf32(bytes)) return fail(kUtf32);
  auto decode_with_bom = [&](TextEncoding encoding) -> Result<DecodedText, ReadFileError> {
    Result<std::string> text = decode_text_as(std::move(bytes), encoding, valid_utf8);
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
  if ((valid_utf8 ? *valid_utf8 : text::is_valid_utf8(bytes))) return DecodedText{std::move(bytes), TextEncoding::kUtf8};
  if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return is_undefined_windows1252_byte(static_cast<unsigned char>(c)); })) {
    return fail("The file's character encoding is unsupported or invalid.");
  }
  return Err<ReadFileError>{EncodingChoice{TextEncoding::kWindows1252, EncodingChoiceReason::kLegacySingleByte}};
}

}  // namespace tw::files
