#include "search/find_stats.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <tuple>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <string>

#include <re2/re2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include "search/literal_scan.h"
#include "search/pattern.h"
#include "search/words.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::search {
namespace {

// Eight bytes at a time: all ASCII when no high bit is set.
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t ascii_lower8(std::uint64_t w) {
  const std::uint64_t heptets = w & 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t above_z = heptets + 0x2525252525252525ull;   // high bit where byte > 'Z'
  const std::uint64_t from_a = heptets + 0x3F3F3F3F3F3F3F3Full;    // high bit where byte >= 'A'
  return w | (((from_a & ~above_z) & kHighBits) >> 2);
}

// How many bytes of `w` have their high bit set, given no other bit is.
std::uint64_t high_bits(std::uint64_t w) { return ((w >> 7) * 0x0101010101010101ull) >> 56; }

#if defined(__SSE2__)
std::uint64_t sum_bytes(__m128i v) {
  const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}
#endif

// Turns ascending byte offsets of the text into UTF-16 positions, counting only the bytes in between.
class Utf16Positions {
 public:
  explicit Utf16Positions(std::string_view text) : text_(text) {}
  // Counting on from a known position.
  Utf16Positions(std::string_view text, std::size_t byte, std::uint64_t units)
      : text_(text), byte_(byte), units_(units) {}

  std::uint64_t at(std::size_t byte) {
    std::uint64_t units = units_;
    std::size_t i = byte_;
#if defined(__SSE2__)
    // Sixteen bytes at a time, the per-byte tallies summed at least every 255 blocks: as signed bytes,
    // a continuation byte lies below -64 and a four-byte lead in [-16, 0).
    const __m128i zero = _mm_setzero_si128();
    const __m128i continuation_below = _mm_set1_epi8(-64);
    const __m128i lead_above = _mm_set1_epi8(-17);
    while (i + 16 <= byte) {
      const std::size_t blocks = std::min<std::size_t>((byte - i) / 16, 255);
      __m128i continuations = zero;
      __m128i four_byte_leads = zero;
      for (std::size_t b = 0; b < blocks; ++b, i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + i));
        continuations = _mm_sub_epi8(continuations, _mm_cmplt_epi8(v, continuation_below));
        four_byte_leads =
            _mm_sub_epi8(four_byte_leads, _mm_and_si128(_mm_cmpgt_epi8(v, lead_above), _mm_cmplt_epi8(v, zero)));
      }
      units += 16 * blocks - sum_bytes(continuations) + sum_bytes(four_byte_leads);
    }
#endif
    // Eight bytes at a time: every byte but a continuation byte starts a unit; a four-byte lead
    // starts a second one.
    for (; i + 8 <= byte; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, text_.data() + i, 8);
      const std::uint64_t continuation = w & ~(w << 1) & kHighBits;
      const std::uint64_t four_byte_lead = w & (w << 1) & (w << 2) & (w << 3) & kHighBits;
      units += 8 - high_bits(continuation) + high_bits(four_byte_lead);
    }
    for (; i < byte; ++i) {
      auto c = static_cast<unsigned char>(text_[i]);
      // A character's first byte is one unit; a four-byte character is a surrogate pair.
      units += static_cast<std::uint64_t>((c & 0xC0) != 0x80) + static_cast<std::uint64_t>(c >= 0xF0);
    }
    byte_ = byte;
    units_ = units;
    return units;
  }

 private:
  std::string_view text_;
  std::size_t byte_ = 0;
  std::uint64_t units_ = 0;
};

// The literal search as the editor does it: every character and the search text are compared in
// their compatibility decomposition, lower-cased unless case-sensitive, and a match covers the whole
// characters it touches. The text is folded a window at a time into a buffer reused across the scan
// (a folded copy of a large text costs more than the search), with the few places where a
// character's folded form differs in length from it, so that folded positions map back to the text.
class FoldedWindow {
 public:
  // A place in the folded text: a character of the text and a byte offset into its folded form.
  struct Place {
    std::size_t source = 0;
    std::size_t offset = 0;
  };

  FoldedWindow(std::string_view text, bool case_sensitive) : text_(text), case_sensitive_(case_sensitive) {}

  // Folds the characters from `from` (a character start) until the first character start at or after
  // `own`, which becomes own_end(), and on at least `overlap` bytes past it.
  void fold(std::size_t from, std::size_t own, std::size_t overlap) {
    from_ = from;
    odd_.clear();
    len_ = 0;
    own_end_ = std::string::npos;
    const std::size_t n = text_.size();
    const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
    std::size_t pos = from;
    std::size_t stop = n;
    while (pos < stop) {
      if (own_end_ == std::string::npos && pos >= own) {
        own_end_ = pos;
        folded_own_end_ = len_;
        stop = std::min(n, pos + overlap);
        if (pos >= stop) break;
      }
      std::size_t until = own_end_ == std::string::npos ? std::min(own, stop) : stop;
      reserve(len_ + (until - pos) + 8);
      char* out = buf_.data();
      while (pos + 8 <= until) {
        std::uint64_t w;
        std::memcpy(&w, p + pos, 8);
        if (w & kHighBits) break;
        if (!case_sensitive_) w = ascii_lower8(w);
        std::memcpy(out + len_, &w, 8);
        len_ += 8;
        pos += 8;
      }
      while (pos < until && p[pos] < 0x80) {
        const unsigned char c = p[pos++];
        out[len_++] = static_cast<char>(case_sensitive_ || c < 'A' || c > 'Z' ? c : c + ('a' - 'A'));
      }
      if (pos < until) {
        const std::size_t start = pos;
        const char32_t cp = tw::text::next_code_point(text_, pos);
        const std::string& form = fold_character(cp);
        if (form.size() != pos - start) odd_.push_back({len_, start, form.size(), pos - start});
        reserve(len_ + form.size() + (until - pos) + 8);
        std::memcpy(buf_.data() + len_, form.data(), form.size());
        len_ += form.size();
      }
    }
    if (own_end_ == std::string::npos) {
      own_end_ = pos;
      folded_own_end_ = len_;
    }
    to_ = pos;
  }

  std::string_view folded() const { return {buf_.data(), len_}; }
  std::size_t own_end() const { return own_end_; }
  std::size_t folded_own_end() const { return folded_own_end_; }
  std::size_t end() const { return to_; }

  // The text's character that the folded byte `f` came from, as [start, end) in the text.
  std::pair<std::size_t, std::size_t> character_at(std::size_t f) const {
    std::size_t source = from_ + f;
    auto it = std::upper_bound(odd_.begin(), odd_.end(), f, [](std::size_t v, const Odd& o) { return v < o.folded; });
    if (it != odd_.begin()) {
      const Odd& o = *std::prev(it);
      if (f < o.folded + o.folded_size) return {o.source, o.source + o.source_size};
      source = o.source + o.source_size + (f - o.folded - o.folded_size);
    }
    const std::size_t start = char_start_at_or_before(text_, source);
    std::size_t end = start;
    tw::text::next_code_point(text_, end);
    return {start, end};
  }

  // The folded position where the character after the one holding folded byte `f - 1` begins.
  std::size_t after_character(std::size_t f) const {
    auto it = std::upper_bound(odd_.begin(), odd_.end(), f - 1, [](std::size_t v, const Odd& o) { return v < o.folded; });
    if (it != odd_.begin()) {
      const Odd& o = *std::prev(it);
      if (f - 1 < o.folded + o.folded_size) return o.folded + o.folded_size;
    }
    return f;
  }

  // The place of folded byte `f` (at most the folded size, which is the place of end()).
  Place place_of(std::size_t f) const {
    if (f >= len_) return {to_, 0};
    auto it = std::upper_bound(odd_.begin(), odd_.end(), f, [](std::size_t v, const Odd& o) { return v < o.folded; });
    std::size_t source = from_ + f;
    if (it != odd_.begin()) {
      const Odd& o = *std::prev(it);
      if (f < o.folded + o.folded_size) return {o.source, f - o.folded};
      source = o.source + o.source_size + (f - o.folded - o.folded_size);
    }
    const std::size_t start = char_start_at_or_before(text_, source);
    return {start, source - start};
  }

  static std::string fold_text(std::string_view text, bool case_sensitive) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (U_SUCCESS(status)) s = nfkd->normalize(s, status);
    if (!case_sensitive) s.toLower(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
  }

 private:
  struct Odd {
    std::size_t folded;
    std::size_t source;
    std::size_t folded_size;
    std::size_t source_size;
  };

  void reserve(std::size_t size) {
    if (buf_.size() < size) buf_.resize(std::max(size, buf_.size() * 2));
  }

  const std::string& fold_character(char32_t cp) {
    auto [it, inserted] = cache_.try_emplace(cp);
    if (inserted) {
      icu::UnicodeString one(static_cast<UChar32>(cp));
      std::string utf8;
      one.toUTF8String(utf8);
      it->second = fold_text(utf8, case_sensitive_);
    }
    return it->second;
  }

  std::string_view text_;
  bool case_sensitive_;
  std::string buf_;
  std::size_t len_ = 0;
  std::size_t from_ = 0;
  std::size_t to_ = 0;
  std::size_t own_end_ = 0;
  std::size_t folded_own_end_ = 0;
  std::vector<Odd> odd_;
  std::unordered_map<char32_t, std::string> cache_;
};

// The characters outside ASCII whose folded form holds a byte of an ASCII search text, known for
// every code point below kTabled from the compatibility decompositions (lower-casing a decomposition
// only lower-cases its ASCII letters: the two characters that lower-case into ASCII both decompose),
// and the lead bytes that start one of them, so that a scan passes every other character unread.
class FoldingCharacters {
 public:
  static constexpr char32_t kTabled = 0x20000;

  FoldingCharacters(std::string_view query, bool case_sensitive) : bits_(kTabled / 64, 0) {
    std::uint64_t wanted[2] = {0, 0};
    for (char c : query) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x80) wanted[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
    // 'A'..'Z' and 'a'..'z' as bits of the upper word.
    constexpr std::uint64_t kUpper = 0x7FFFFFEull;
    for (const Decomposition& d : decompositions()) {
      std::uint64_t high = d.ascii[1];
      if (!case_sensitive) high = (high & ~kUpper) | ((high & kUpper) << 32);
      if ((d.ascii[0] & wanted[0]) == 0 && (high & wanted[1]) == 0) continue;
      bits_[d.cp >> 6] |= std::uint64_t{1} << (d.cp & 63);
      lead_[d.cp < 0x800 ? 0xC0 | (d.cp >> 6) : d.cp < 0x10000 ? 0xE0 | (d.cp >> 12) : 0xF0 | (d.cp >> 18)] = true;
    }
    // Past the table every character is looked at.
    for (unsigned b = 0xF0; b <= 0xF4; ++b) lead_[b] = true;
    // The same lead bytes as two nibble tables: a bit for the high nibble C, D, E or F, and for
    // each low nibble the bits of the high nibbles that make a lead byte of them.
    for (unsigned b = 0xC0; b <= 0xFF; ++b) {
      if (lead_[b]) low_nibbles_[b & 0x0F] |= static_cast<unsigned char>(1u << ((b >> 4) - 0xC));
    }
    for (unsigned n = 0xC; n <= 0xF; ++n) high_nibbles_[n] = static_cast<unsigned char>(1u << (n - 0xC));
    // For two-byte characters a coarser test on seven bits of the code point, which the vector scan
    // takes from both bytes: the low nibble picks a byte of the table, bits 4 to 6 a bit of it.
    for (char32_t cp = 0x80; cp < 0x800; ++cp) {
      if (holds(cp)) pair_nibbles_[cp & 0x0F] |= static_cast<unsigned char>(1u << ((cp >> 4) & 7));
    }
    for (unsigned n = 0; n < 8; ++n) bit_of_[n] = static_cast<unsigned char>(1u << n);
  }

  // The start of the first character in [pos, until) of the `size` bytes at `p` that may be one of
  // them, or `until`; the caller decides.
  std::size_t next_candidate(const unsigned char* p, std::size_t pos, std::size_t until, std::size_t size) const {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && next_candidate_avx2(p, pos, until, size)) return pos;
#endif
#if defined(__SSE2__)
    // Leads are rare: a vector finds the bytes that may be one, the table decides.
    const __m128i lowest_lead = _mm_set1_epi8(static_cast<char>(0xC2));
    for (; pos + 16 <= until; pos += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
      auto leads = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, lowest_lead), v)));
      for (; leads != 0; leads &= leads - 1) {
        const std::size_t at = pos + static_cast<std::size_t>(std::countr_zero(leads));
        if (candidate(p, at, size)) return at;
      }
    }
#endif
    while (pos < until && !candidate(p, pos, size)) ++pos;
    return pos;
  }

  // REQUIRES: cp < kTabled.
  bool holds(char32_t cp) const { return (bits_[cp >> 6] >> (cp & 63)) & 1; }

 private:
  struct Decomposition {
    char32_t cp;
    std::uint64_t ascii[2];  // the ASCII bytes of its compatibility decomposition
  };

  static const std::vector<Decomposition>& decompositions() {
    static const std::vector<Decomposition> table = [] {
      std::vector<Decomposition> out;
      UErrorCode status = U_ZERO_ERROR;
      const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
      if (U_FAILURE(status)) return out;
      icu::UnicodeString form;
      for (char32_t cp = 0x80; cp < kTabled; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000) continue;
        if (!nfkd->getDecomposition(static_cast<UChar32>(cp), form)) continue;
        Decomposition d{cp, {0, 0}};
        for (int32_t i = 0; i < form.length(); ++i) {
          const char16_t u = form.charAt(i);
          if (u < 0x80) d.ascii[u >> 6] |= std::uint64_t{1} << (u & 63);
        }
        if ((d.ascii[0] | d.ascii[1]) != 0) out.push_back(d);
      }
      return out;
    }();
    return table;
  }

  // Whether the character at `at` may be one of them: the common two- and three-byte forms are
  // decoded and looked up.
  bool candidate(const unsigned char* p, std::size_t at, std::size_t size) const {
    const unsigned char c = p[at];
    if (!lead_[c]) return false;
    auto continues = [&](std::size_t i) { return i < size && (p[i] & 0xC0) == 0x80; };
    if (c < 0xE0) return !continues(at + 1) || holds((char32_t{c} & 0x1F) << 6 | (p[at + 1] & 0x3F));
    if (c > 0xE0 && c < 0xF0 && c != 0xED && continues(at + 1) && continues(at + 2)) {
      return holds((char32_t{c} & 0x0F) << 12 | (char32_t{p[at + 1]} & 0x3F) << 6 | (p[at + 2] & 0x3F));
    }
    return true;
  }

#if defined(__x86_64__) && defined(__GNUC__)
  // Sixty-four bytes a step, each looked up in the nibble tables; the lead bytes found are decided
  // one by one. True with `pos` at the candidate; false with `pos` at the last bytes, too few for a
  // step.
  __attribute__((target("avx2"))) bool next_candidate_avx2(const unsigned char* p, std::size_t& pos,
                                                            std::size_t until, std::size_t size) const {
    const Tables t{
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low_nibbles_))),
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high_nibbles_))),
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pair_nibbles_))),
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bit_of_)))};
    // The byte after each is read too.
    for (; pos + 65 <= until; pos += 64) {
      const std::uint64_t found = std::uint64_t{candidates_avx2(t, p + pos)} |
                                  std::uint64_t{candidates_avx2(t, p + pos + 32)} << 32;
      for (auto left = found; left != 0; left &= left - 1) {
        const std::size_t at = pos + static_cast<std::size_t>(std::countr_zero(left));
        if (candidate(p, at, size)) {
          pos = at;
          return true;
        }
      }
    }
    return false;
  }

  struct Tables {
    __m256i low, high, pair, bit;
  };

  // A bit for each of the 32 bytes at `q` that starts a character which may be one of them: its lead
  // byte is one of theirs and, for a two-byte character, the coarse table holds it.
  __attribute__((target("avx2"))) static std::uint32_t candidates_avx2(const Tables& t, const unsigned char* q) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 1));
    const __m256i lead = _mm256_and_si256(_mm256_shuffle_epi8(t.low, _mm256_and_si256(v, nibble)),
                                          _mm256_shuffle_epi8(t.high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
    // Bits 4 to 6 of the code point: bits 4 and 5 of the second byte, the lead's last bit.
    const __m256i three = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(next, 4), _mm256_set1_epi8(3)),
                                          _mm256_and_si256(_mm256_slli_epi16(v, 2), _mm256_set1_epi8(4)));
    const __m256i pair = _mm256_and_si256(_mm256_shuffle_epi8(t.pair, _mm256_and_si256(next, nibble)),
                                          _mm256_shuffle_epi8(t.bit, three));
    const __m256i two_byte =
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(0xE0))),
                                           _mm256_set1_epi8(static_cast<char>(0xC0))),
                         _mm256_cmpeq_epi8(_mm256_and_si256(next, _mm256_set1_epi8(static_cast<char>(0xC0))),
                                           _mm256_set1_epi8(static_cast<char>(0x80))));
    const __m256i passed = _mm256_and_si256(two_byte, _mm256_cmpeq_epi8(pair, zero));
    const auto no_lead = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lead, zero)));
    return ~(no_lead | static_cast<std::uint32_t>(_mm256_movemask_epi8(passed)));
  }
#endif

  std::vector<std::uint64_t> bits_;
  bool lead_[256] = {};
  alignas(16) unsigned char low_nibbles_[16] = {};
  alignas(16) unsigned char high_nibbles_[16] = {};
  alignas(16) unsigned char pair_nibbles_[16] = {};
  alignas(16) unsigned char bit_of_[16] = {};
};

// The literal search for a search text whose folded form is ASCII, run over the text's own bytes: an
// ASCII character folds to itself (or its lower case), so every occurrence among ASCII characters is
// one in the folded text. The only others touch a character outside ASCII whose folded form holds a
// byte of the search text ("ﬁ" for "fi", "é" for "e"); those are found by folding a few characters
// around each such character. The scan then picks from both, leftmost first, as the folded scan does.
class InPlaceLiteral {
 public:
  using Place = FoldedWindow::Place;

  InPlaceLiteral(std::string_view text, std::shared_ptr<const LiteralFinder> finder,
                 std::shared_ptr<const FoldingCharacters> folding, std::string query, bool case_sensitive)
      : text_(text),
        finder_(std::move(finder)),
        folding_(std::move(folding)),
        query_(std::move(query)),
        case_sensitive_(case_sensitive) {
    for (char c : query_) in_query_[static_cast<unsigned char>(c)] = true;
  }

  // Starts the scan at `from` (a character start, or a place inside one); no match starts at or after
  // `limit`.
  void start(Place from, std::size_t limit) {
    resume_ = from;
    stop_ = std::min(limit, text_.size());
    area_ = text_.substr(0, std::min(text_.size(), stop_ + query_.size() - 1));
    scanned_to_ = from.source;
    last_dirty_end_ = 0;
    found_.clear();
    next_found_ = 0;
    ascii_from_ = 0;
    ascii_at_ = std::string_view::npos;
    ascii_valid_ = false;
  }

  // The next occurrence at or after the resume place: {place, end}; false when none starts before the
  // limit.
  bool next(Place& place, std::size_t& end) {
    if (resume_.source >= stop_) return false;
    std::size_t from = resume_.offset == 0 ? resume_.source : char_start_at_or_after(text_, resume_.source + 1);
    for (;;) {
      const bool known = ascii_valid_ && ascii_from_ <= from &&
                         (ascii_at_ != std::string_view::npos ? ascii_at_ >= from : from < ascii_to_);
      if (!known) {
        // A block at a time, so that the bytes are still at hand for the scan of folded characters.
        ascii_to_ = from < area_.size() ? std::min(area_.size(), from + kBlock) : std::string_view::npos;
        ascii_at_ = from < area_.size()
                        ? finder_->find(area_.substr(0, std::min(area_.size(), ascii_to_ + query_.size() - 1)), from)
                        : std::string_view::npos;
        ascii_from_ = from;
        ascii_valid_ = true;
      }
      // No occurrence among ASCII characters starts in [from, ascii).
      const bool found_ascii = ascii_at_ != std::string_view::npos && ascii_at_ < stop_;
      const std::size_t ascii = std::min(ascii_at_ != std::string_view::npos ? ascii_at_ : ascii_to_, stop_);
      // Every occurrence touching a folded character starts before `ascii` only if that character
      // starts less than the search text's length in characters (of up to four bytes) after it.
      find_dirty(std::min(text_.size(), ascii + 4 * query_.size()));
      while (next_found_ < found_.size() && before(found_[next_found_].place, resume_)) ++next_found_;
      if (next_found_ >= 4096 && 2 * next_found_ >= found_.size()) {
        found_.erase(found_.begin(), found_.begin() + static_cast<std::ptrdiff_t>(next_found_));
        next_found_ = 0;
      }
      if (next_found_ < found_.size() && found_[next_found_].place.source < ascii) {
        place = found_[next_found_].place;
        end = found_[next_found_].end;
        return true;
      }
      if (found_ascii) {
        place = {ascii, 0};
        end = ascii + query_.size();
        return true;
      }
      if (ascii >= stop_) {
        if (before(resume_, Place{stop_, 0})) resume_ = {stop_, 0};
        return false;
      }
      from = ascii;
    }
  }

  // Where the scan goes on: past an accepted occurrence, or past the start of a refused one.
  void accept(std::size_t end) { resume_ = {end, 0}; }
  void refuse(Place place) { resume_ = {place.source, place.offset + 1}; }
  Place carry() const { return resume_; }

 private:
  struct Found {
    Place place;
    std::size_t end;
  };

  static bool before(Place a, Place b) { return a.source < b.source || (a.source == b.source && a.offset < b.offset); }

  const std::string& fold_of(char32_t cp) {
    auto [it, inserted] = folds_.try_emplace(cp);
    if (inserted) {
      std::string utf8;
      tw::text::append_utf8(utf8, cp);
      it->second = FoldedWindow::fold_text(utf8, case_sensitive_);
    }
    return it->second;
  }

  // Whether the folded form of a character outside ASCII holds a byte of the search text.
  bool dirty(char32_t cp) {
    if (cp < FoldingCharacters::kTabled) return folding_->holds(cp);
    return holds_query_byte(fold_of(cp));
  }

  bool holds_query_byte(const std::string& form) const {
    for (char c : form) {
      if (in_query_[static_cast<unsigned char>(c)]) return true;
    }
    return false;
  }

  // Collects the occurrences touching a folded character that starts before `until`.
  void find_dirty(std::size_t until) {
    if (scanned_to_ >= until) return;
    // At least a block at a time, and no further than a match starting before the limit can reach.
    until = std::min(std::max(until, scanned_to_ + kBlock), std::min(text_.size(), stop_ + 4 * query_.size()));
    const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
    std::size_t pos = scanned_to_;
    const std::size_t size = text_.size();
    auto continues = [p](std::size_t at) { return (p[at] & 0xC0) == 0x80; };
    const FoldingCharacters& folding = *folding_;
    while (pos < until) {
      // Straight to the next character that may fold to a byte of the search text: other characters
      // outside ASCII (a word in another script, an accent the search text lacks) are passed unread.
      pos = folding.next_candidate(p, pos, until, size);
      if (pos >= until) break;
      // A lead byte: a malformed sequence never takes one in, so decoding can start here. The common
      // forms are decoded here, the rest (and every malformed sequence) by the shared decoder.
      const std::size_t s = pos;
      const unsigned char c = p[pos];
      char32_t cp;
      if (c < 0xE0 && pos + 1 < size && continues(pos + 1)) {
        cp = (char32_t{c} & 0x1F) << 6 | (p[pos + 1] & 0x3F);
        pos += 2;
      } else if (c > 0xE0 && c < 0xF0 && c != 0xED && pos + 2 < size && continues(pos + 1) && continues(pos + 2)) {
        cp = (char32_t{c} & 0x0F) << 12 | (char32_t{p[pos + 1]} & 0x3F) << 6 | (p[pos + 2] & 0x3F);
        pos += 3;
      } else {
        cp = tw::text::next_code_point(text_, pos);
      }
      if (dirty(cp)) around(s, pos);
    }
    scanned_to_ = std::max(scanned_to_, pos);
  }

  // The occurrences touching the character [s, e), which the last such character did not touch.
  void around(std::size_t s, std::size_t e) {
    std::size_t from = s;
    for (std::size_t k = 1; k < query_.size() && from > 0; ++k) from = char_start_at_or_before(text_, from - 1);
    std::size_t to = e;
    for (std::size_t k = 1; k < query_.size() && to < text_.size(); ++k) tw::text::next_code_point(text_, to);
    local_.clear();
    chars_.clear();
    std::size_t own_from = 0;
    std::size_t own_to = 0;
    for (std::size_t pos = from; pos < to;) {
      const std::size_t c = pos;
      const char32_t cp = tw::text::next_code_point(text_, pos);
      chars_.push_back({c, pos, local_.size()});
      if (c == s) own_from = local_.size();
      if (cp < 0x80) {
        local_ += static_cast<char>(case_sensitive_ || cp < 'A' || cp > 'Z' ? cp : cp + ('a' - 'A'));
      } else {
        local_ += fold_of(cp);
      }
      if (c == s) own_to = local_.size();
    }
    const std::size_t n = query_.size();
    const std::size_t first = own_from + 1 >= n ? own_from + 1 - n : 0;
    std::size_t ch = 0;
    for (std::size_t i = first; i < own_to && i + n <= local_.size(); ++i) {
      if (local_.compare(i, n, query_) != 0) continue;
      while (ch + 1 < chars_.size() && chars_[ch + 1].folded <= i) ++ch;
      if (chars_[ch].source < last_dirty_end_) continue;
      std::size_t last = ch;
      while (last + 1 < chars_.size() && chars_[last + 1].folded <= i + n - 1) ++last;
      found_.push_back({{chars_[ch].source, i - chars_[ch].folded}, chars_[last].end});
    }
    last_dirty_end_ = e;
  }

  struct LocalChar {
    std::size_t source;
    std::size_t end;
    std::size_t folded;
  };

  static constexpr std::size_t kBlock = 64 * 1024;

  std::string_view text_;
  std::shared_ptr<const LiteralFinder> finder_;
  std::shared_ptr<const FoldingCharacters> folding_;
  std::string query_;
  bool case_sensitive_;
  bool in_query_[256] = {};
  Place resume_;
  std::size_t stop_ = 0;
  std::string_view area_;
  std::size_t ascii_from_ = 0;
  std::size_t ascii_at_ = std::string_view::npos;
  std::size_t ascii_to_ = 0;  // where the finder's last block ended
  bool ascii_valid_ = false;
  std::size_t scanned_to_ = 0;
  std::size_t last_dirty_end_ = 0;
  std::vector<Found> found_;
  std::size_t next_found_ = 0;
  std::unordered_map<char32_t, std::string> folds_;
  std::string local_;
  std::vector<LocalChar> chars_;
};

// Patterns the editor runs over several lines at once; with them it stops at the first match that
// fails the whole-word test, and so does this count.
bool editor_reads_across_lines(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\n' || c == '\r') return true;
    if (c == '\\' && i + 1 < pattern.size() && std::string_view("sWDnr").find(pattern[i + 1]) != std::string_view::npos) {
      return true;
    }
    if (c == '[' && i + 1 < pattern.size() && pattern[i + 1] == '^') return true;
  }
  return false;
}

// Whether no match of the user's regex-mode `pattern` can hold a line feed, read from its spelling:
// literal characters, ".", groups, repeats, alternatives, the anchors, \d \w \S \b and bracket
// expressions of printable characters. Anything else (a raw or escaped line feed, \s \W \D, a
// negated bracket, \p, \x, \Q, the s flag, ...) answers false.
bool matches_stay_on_one_line(std::string_view pattern) {
  bool in_class = false;
  std::size_t class_start = 0;  // just after "["
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const auto c = static_cast<unsigned char>(pattern[i]);
    if (c == '\\') {
      if (++i == pattern.size()) return false;
      const auto e = static_cast<unsigned char>(pattern[i]);
      if (e >= 0x80 || e < 0x20 || e == 0x7F) return false;
      const bool alnum = (e >= '0' && e <= '9') || (e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z');
      // Inside brackets only escapes that stand for printable characters, so that no range reaches
      // down to the line feed.
      const std::string_view allowed = in_class ? "dwS" : "dwSbBAztrfv";
      if (alnum && allowed.find(static_cast<char>(e)) == std::string_view::npos) return false;
      continue;
    }
    if (in_class) {
      if (c < 0x20 || c == 0x7F || c == '[') return false;
      if (c == ']' && i != class_start) in_class = false;
      continue;
    }
    if (c == '\n') return false;
    if (c == '[') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') return false;
      in_class = true;
      class_start = i + 1;
    } else if (c == '(' && i + 1 < pattern.size() && pattern[i + 1] == '?') {
      std::size_t j = i + 2;
      if (j < pattern.size() && (pattern[j] == 'P' || pattern[j] == '<')) continue;  // a named group
      for (; j < pattern.size() && pattern[j] != ')' && pattern[j] != ':'; ++j) {
        if (pattern[j] == 's') return false;
      }
    }
  }
  return !in_class;
}

// One match the matcher reports: text positions, and for a literal the byte of the first character's
// folded form where it starts (two matches can start in one character).
struct FindEvent {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t offset = 0;
  FindSpan units;  // the editor's positions, counted from the start of the match's piece
  bool operator==(const FindEvent& o) const { return start == o.start && end == o.end && offset == o.offset; }
};

// Finds the query's matches the way the editor's own search finds them, so that the count is the
// number of matches it highlights, steps through and replaces. A matcher can start at any character
// and stop before the first match starting at or after a limit; where it stopped (carry()) is where
// the next stretch's scan has to start for the matches to be the ones a whole scan finds.
class FindMatcher {
 public:
  using Place = FoldedWindow::Place;

  static Result<FindMatcher> build(std::string_view text, const FindQuery& query) {
    FindMatcher matcher;
    matcher.text_ = text;
    matcher.whole_word_ = query.whole_word;
    matcher.case_sensitive_ = query.case_sensitive;
    if (!query.use_regex) {
      matcher.query_ = FoldedWindow::fold_text(query.search, query.case_sensitive);
      const bool ascii = std::all_of(matcher.query_.begin(), matcher.query_.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      if (ascii && !matcher.query_.empty()) {
        matcher.finder_ = std::make_shared<const LiteralFinder>(matcher.query_, !query.case_sensitive);
        matcher.folding_ = std::make_shared<const FoldingCharacters>(matcher.query_, query.case_sensitive);
      }
      matcher.start_literal({}, matcher.limit_);
      return matcher;
    }
    const std::string pattern = translate_user_pattern(query.search);
    RE2::Options options;
    options.set_case_sensitive(query.case_sensitive);
    options.set_log_errors(false);
    // "^" and "$" stand at line breaks, as in the editor.
    auto re = std::make_shared<const RE2>("(?m)" + pattern, options);
    if (!re->ok()) return fail(ErrorKind::kInvalidPattern, "Invalid regex: " + re->error());
    matcher.re_ = std::move(re);
    matcher.options_ = options;
    matcher.stop_at_rejected_ = editor_reads_across_lines(pattern);
    matcher.one_line_ = matches_stay_on_one_line(query.search);
    return matcher;
  }

  // A matcher of the same query over the same text (the compiled pattern is shared), starting at `from`.
  FindMatcher copy_at(Place from, std::size_t limit) const {
    FindMatcher m;
    m.text_ = text_;
    m.whole_word_ = whole_word_;
    m.case_sensitive_ = case_sensitive_;
    m.re_ = re_;
    m.options_ = options_;
    m.stop_at_rejected_ = stop_at_rejected_;
    m.one_line_ = one_line_;
    m.query_ = query_;
    m.finder_ = finder_;
    m.folding_ = folding_;
    m.resume_ = from;
    m.pos_ = from.source;
    m.limit_ = limit;
    if (!re_) m.start_literal(from, limit);
    return m;
  }

  // A matcher with an engine of its own: threads sharing one wait on its lock.
  FindMatcher with_own_engine() const {
    FindMatcher m = copy_at({}, limit_);
    if (re_) m.re_ = std::make_shared<const RE2>(re_->pattern(), options_);
    return m;
  }

  // Whether a count may be split into stretches: not when a rejected match ends the whole scan.
  bool splittable() const { return !(re_ && whole_word_ && stop_at_rejected_); }

  // The next match; false at the end, at the limit, or where the scan stops.
  bool next(FindEvent& event) {
    if (!re_) return next_literal(event);
    const re2::StringPiece subject(text_.data(), text_.size());
    // A match that holds no line feed and starts before the limit ends by the line feed that ends the
    // limit's line: searching no further finds the same matches (the engine still reads the text
    // around as context) without running on to a match far past the limit.
    std::size_t search_end = text_.size();
    if (one_line_ && limit_ < text_.size()) {
      if (pos_ >= limit_) return false;
      if (line_end_ == std::string_view::npos) {
        const void* feed = std::memchr(text_.data() + limit_ - 1, '\n', text_.size() - (limit_ - 1));
        line_end_ = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text_.data()) : text_.size();
      }
      search_end = line_end_;
    }
    while (pos_ <= search_end) {
      re2::StringPiece match;
      if (!re_->Match(subject, pos_, search_end, RE2::UNANCHORED, &match, 1)) break;
      const auto start = static_cast<std::size_t>(match.data() - text_.data());
      if (start >= limit_) return false;
      const std::size_t end = start + match.size();
      pos_ = start == end ? char_start_at_or_after(text_, end + 1) : end;
      if (!whole_word_ || start == end || (editor_word_edge(text_, start) && editor_word_edge(text_, end))) {
        event = {start, end, 0};
        return true;
      }
      if (stop_at_rejected_) {
        pos_ = text_.size() + 1;
        return false;
      }
    }
    // Short of the text's end no match starts before the limit; the scan resumes where it was.
    if (search_end < text_.size()) return false;
    pos_ = text_.size() + 1;
    return false;
  }

  // Whether no match can hold a line feed.
  bool stays_on_one_line() const { return re_ && one_line_; }

  std::string_view text() const { return text_; }
  bool is_regex() const { return re_ != nullptr; }

  // Where the scan resumes after the last answer of next().
  Place carry() const { return re_ ? Place{pos_, 0} : in_place_ ? in_place_->carry() : resume_; }

 private:
  void start_literal(Place from, std::size_t limit) {
    if (finder_) {
      in_place_.emplace(text_, finder_, folding_, query_, case_sensitive_);
      in_place_->start(from, limit);
    } else {
      window_.emplace(text_, case_sensitive_);
    }
  }

  bool next_literal(FindEvent& event) {
    if (query_.empty()) return false;
    if (in_place_) {
      Place place;
      std::size_t end = 0;
      while (in_place_->next(place, end)) {
        if (!whole_word_ || (editor_word_edge(text_, place.source) && editor_word_edge(text_, end))) {
          in_place_->accept(end);
          event = {place.source, end, place.offset};
          return true;
        }
        in_place_->refuse(place);
      }
      return false;
    }
    for (;;) {
      if (!window_ready_) {
        if (resume_.source >= std::min(limit_, text_.size())) return false;
        // A match starting in the window's own part reaches at most a character per byte of the
        // search text past it.
        window_->fold(resume_.source, std::min(limit_, resume_.source + kWindowBytes), 4 * query_.size());
        f_ = resume_.offset;
        window_ready_ = true;
      }
      const std::string_view folded = window_->folded();
      const std::size_t own = window_->folded_own_end();
      const void* found = f_ < folded.size() ? memmem(folded.data() + f_, folded.size() - f_, query_.data(), query_.size())
                                             : nullptr;
      const std::size_t at = found ? static_cast<std::size_t>(static_cast<const char*>(found) - folded.data())
                                   : std::string_view::npos;
      if (at == std::string_view::npos || at >= own) {
        // The rest belongs to the next window, which starts where this one's own part ends or past
        // the last match where that reached into the overlap.
        resume_ = f_ > own ? window_->place_of(f_) : Place{window_->own_end(), 0};
        window_ready_ = false;
        continue;
      }
      const Place first = window_->place_of(at);
      const std::size_t start = window_->character_at(at).first;
      const std::size_t end = window_->character_at(at + query_.size() - 1).second;
      if (!whole_word_ || (editor_word_edge(text_, start) && editor_word_edge(text_, end))) {
        f_ = window_->after_character(at + query_.size());
        event = {start, end, first.offset};
        return true;
      }
      f_ = char_start_at_or_after(folded, at + 1);
    }
  }

  static constexpr std::size_t kWindowBytes = 256 * 1024;

  std::string_view text_;
  bool whole_word_ = false;
  bool case_sensitive_ = false;
  std::shared_ptr<const RE2> re_;
  RE2::Options options_;
  bool stop_at_rejected_ = false;
  bool one_line_ = false;
  std::size_t line_end_ = std::string_view::npos;  // the line feed ending the limit's line, once found
  std::size_t pos_ = 0;
  std::size_t limit_ = std::numeric_limits<std::size_t>::max();
  std::string query_;
  std::optional<FoldedWindow> window_;
  std::shared_ptr<const LiteralFinder> finder_;  // when the folded search text is ASCII
  std::shared_ptr<const FoldingCharacters> folding_;
  std::optional<InPlaceLiteral> in_place_;
  bool window_ready_ = false;
  Place resume_;
  std::size_t f_ = 0;
};

// One stretch of a count split across threads: its matches as a scan starting at its first
// character finds them (the first `kept` of them stored), and where that scan stopped.
struct Piece {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<FindEvent> events;
  std::uint64_t count = 0;
  std::size_t last_end = 0;  // of the last counted match
  std::uint64_t units = 0;   // UTF-16 units of [begin, end), once `units_known`
  bool units_known = false;
  FindMatcher::Place carry;
  bool finished = false;
  bool last = false;
  // The last piece also holds an empty match at the end of the text.
  std::size_t limit() const { return last ? std::numeric_limits<std::size_t>::max() : end; }
};

// Counts one piece; stops early when `stop` is set. An empty match where the piece's previous one
// ended is left out, as in the whole count. Stored matches come out of a budget shared by the pieces,
// taken a block at a time: twice the kept spans hold every match whenever all of them are kept.
void count_piece(const FindMatcher& prototype, Piece& piece, std::atomic<std::int64_t>& budget,
                 const std::atomic<bool>& stop) {
  constexpr std::int64_t kBlock = 4096;
  FindMatcher matcher = prototype.copy_at({piece.begin, 0}, piece.limit());
  FindEvent event;
  std::int64_t allowance = 0;
  bool storing = true;
  while (matcher.next(event)) {
    if (event.start == event.end && piece.count > 0 && event.start == piece.last_end) continue;
    // The first match is always kept: whether it counts depends on where the piece before ended.
    if (storing && allowance == 0 && piece.count > 0) {
      const std::int64_t left = budget.fetch_sub(kBlock, std::memory_order_relaxed);
      allowance = std::clamp<std::int64_t>(left, 0, kBlock);
      storing = allowance > 0;
    }
    if (piece.count == 0) {
      piece.events.push_back(event);
    } else if (storing) {
      piece.events.push_back(event);
      --allowance;
    }
    ++piece.count;
    piece.last_end = event.end;
    if ((piece.count & 1023) == 0 && stop.load(std::memory_order_relaxed)) return;
  }
  budget.fetch_add(allowance, std::memory_order_relaxed);
  piece.carry = matcher.carry();
  // The units of a piece without matches matter only when a later piece has some: a count with no
  // match reads the text once.
  if (!piece.events.empty()) {
    // Counting on from the last match, whose end may lie past the piece's.
    Utf16Positions positions(prototype.text(), piece.begin, 0);
    for (FindEvent& e : piece.events) e.units = {positions.at(e.start), positions.at(e.end)};
    piece.units = piece.events.back().end <= piece.end ? positions.at(piece.end)
                                                        : Utf16Positions(prototype.text(), piece.begin, 0).at(piece.end);
    piece.units_known = true;
  }
  piece.finished = true;
}

void count_units(std::string_view text, Piece& piece) {
  if (piece.units_known) return;
  piece.units = Utf16Positions(text, piece.begin, 0).at(piece.end);
  piece.units_known = true;
}

// Counts the units of the pieces without matches that lie before the last piece with some, on up to
// `threads` threads.
void count_units_before_matches(std::string_view text, std::vector<Piece>& pieces, std::size_t threads) {
  std::vector<std::size_t> wanted;
  std::size_t pending = 0;
  for (std::size_t i = 0; i < pieces.size() && pieces[i].finished; ++i) {
    if (pieces[i].events.empty()) continue;
    for (; pending < i; ++pending) {
      if (!pieces[pending].units_known) wanted.push_back(pending);
    }
    pending = i + 1;
  }
  if (wanted.size() < 2) return;  // the merge counts a single one itself
  std::atomic<std::size_t> next{0};
  std::vector<std::jthread> workers;
  for (std::size_t w = 0; w < std::min(threads, wanted.size()); ++w) {
    workers.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1)) < wanted.size();) count_units(text, pieces[wanted[i]]);
    });
  }
}

// The count split into pieces counted on several threads. Each piece is scanned from its first
// character; where the scan before it ran past that character (a match across the seam), the piece
// is scanned again from there until the two scans meet at a common match.
Result<FindScanOutcome> parallel_scan(std::string_view text, const FindMatcher& matcher, std::uint64_t selection_from,
                                      std::uint64_t selection_to, const std::atomic<bool>& cancel,
                                      const FindLimits& limits) {
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = limits.threads != 0 ? limits.threads : hardware;
  const std::size_t piece_bytes = std::max<std::size_t>(1, limits.piece_bytes);
  auto split = [&](std::size_t bytes) {
    std::vector<Piece> out;
    for (std::size_t begin = 0; begin < text.size();) {
      std::size_t end = text.size() - begin <= bytes ? text.size() : begin + bytes;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      out.push_back({.begin = begin, .end = end, .last = end == text.size()});
      begin = end;
    }
    return out;
  };
  std::vector<Piece> pieces = split(piece_bytes);
  // A regex piece's last search runs on to the next match however far it lies (a match may be long),
  // so a regex with few matches scans on into the following pieces: one piece per thread bounds that
  // to the time of one whole scan. A match that holds no line feed stops at the line's end, which
  // lies near every seam when the lines are short.
  if (matcher.is_regex()) {
    constexpr std::size_t kNearLineFeed = 64 * 1024;
    auto feed_near = [&](const Piece& p) {
      const std::size_t from = p.end - 1;
      return p.last || std::memchr(text.data() + from, '\n', std::min(kNearLineFeed, text.size() - from)) != nullptr;
    };
    const bool short_lines = matcher.stays_on_one_line() && std::all_of(pieces.begin(), pieces.end(), feed_near);
    if (!short_lines) pieces = split(std::max(piece_bytes, (text.size() + threads - 1) / threads));
  }
  const std::size_t workers = std::min(threads, pieces.size());

  std::atomic<std::size_t> next_piece{0};
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> budget{static_cast<std::int64_t>(std::min<std::size_t>(limits.max_kept_spans, 1ull << 40)) * 2};
  std::mutex mu;
  std::condition_variable finished;
  // A literal piece takes little time, so the calling thread counts pieces too, reading the cancel
  // flag and the clock between them: on a busy machine a thread that sleeps until the others are
  // done can wake long after them.
  const bool caller_counts = !matcher.is_regex();
  const std::size_t spawned = caller_counts ? workers - 1 : workers;
  std::size_t running = spawned;
  {
    auto count_pieces = [&](const FindMatcher& mine, const std::function<void()>& between) {
      while (!stop.load(std::memory_order_relaxed)) {
        const std::size_t i = next_piece.fetch_add(1);
        if (i >= pieces.size()) break;
        count_piece(mine, pieces[i], budget, stop);
        between();
      }
    };
    std::vector<std::jthread> threads;
    threads.reserve(spawned);
    for (std::size_t w = 0; w < spawned; ++w) {
      threads.emplace_back([&] {
        count_pieces(matcher.with_own_engine(), [] {});
        std::lock_guard lock(mu);
        if (--running == 0) finished.notify_all();
      });
    }
    // The cancel flag and the clock are read here while the pieces are counted.
    const auto started = limits.now();
    auto check = [&] {
      if (cancel.load(std::memory_order_relaxed) ||
          std::chrono::duration_cast<std::chrono::milliseconds>(limits.now() - started) > limits.time_budget) {
        stop.store(true, std::memory_order_relaxed);
      }
    };
    if (caller_counts) count_pieces(matcher.with_own_engine(), check);
    std::unique_lock lock(mu);
    while (running > 0) {
      finished.wait_for(lock, std::chrono::milliseconds(20));
      check();
    }
  }
  if (cancel.load(std::memory_order_relaxed)) return fail(ErrorKind::kCancelled, kFindCancelled);
  count_units_before_matches(text, pieces, workers);

  FindScanOutcome outcome;
  StoredFindScan& scan = outcome.scan;
  std::vector<FindSpan>& kept = scan.spans;
  std::size_t stored = 0;
  for (const Piece& piece : pieces) stored += piece.events.size();
  kept.reserve(std::min(stored, limits.max_kept_spans));
  std::uint64_t piece_units = 0;  // UTF-16 units of the pieces before `counted`
  std::size_t counted = 0;
  std::size_t current = 0;  // the piece being merged
  bool matched_before = false;
  std::size_t last_end = 0;
  // Counts a match unless it is empty where the last one ended.
  auto take = [&](const FindEvent& e) {
    if (e.start == e.end && matched_before && e.start == last_end) return;
    for (; counted < current; ++counted) {
      count_units(text, pieces[counted]);
      piece_units += pieces[counted].units;
    }
    if (kept.size() < limits.max_kept_spans) kept.push_back({piece_units + e.units.start, piece_units + e.units.end});
    ++scan.match_count;
    matched_before = true;
    last_end = e.end;
  };
  // The piece's matches from its `from`th stored one on, which its scan found as the whole scan does.
  auto take_rest = [&](const Piece& piece, std::size_t from) {
    for (std::size_t j = from; j < piece.events.size(); ++j) take(piece.events[j]);
    if (piece.count > piece.events.size()) {
      scan.match_count += piece.count - piece.events.size();
      matched_before = true;
      last_end = piece.last_end;
    }
  };
  auto before = [](const FindEvent& a, const FindEvent& b) {
    return std::tie(a.start, a.offset, a.end) < std::tie(b.start, b.offset, b.end);
  };
  FindMatcher::Place carry{0, 0};
  for (; current < pieces.size(); ++current) {
    const Piece& piece = pieces[current];
    if (!piece.finished) {
      scan.approximate = true;
      break;
    }
    if (carry.source < piece.begin || (carry.source == piece.begin && carry.offset == 0)) {
      take_rest(piece, 0);
      carry = piece.carry;
      continue;
    }
    FindMatcher again = matcher.copy_at(carry, piece.limit());
    Utf16Positions positions(text, piece.begin, 0);
    FindEvent e;
    std::size_t j = 0;
    bool met = false;
    while (!met && again.next(e)) {
      while (j < piece.events.size() && before(piece.events[j], e)) ++j;
      met = j < piece.events.size() && piece.events[j] == e;
      if (met) {
        take_rest(piece, j);
      } else {
        e.units = {positions.at(e.start), positions.at(e.end)};
        take(e);
      }
    }
    carry = met ? piece.carry : again.carry();
  }
  outcome.current_match = current_match_of(scan, selection_from, selection_to);
  return outcome;
}

}  // namespace

Result<FindScanOutcome> editor_find_scan_blocking(std::string_view text, const FindQuery& query,
                                                  std::uint64_t selection_from, std::uint64_t selection_to,
                                                  const std::atomic<bool>& cancel, const FindLimits& limits) {
  auto cancelled = [&] { return cancel.load(std::memory_order_relaxed); };
  if (cancelled()) return fail(ErrorKind::kCancelled, kFindCancelled);
  if (query.search.empty()) return fail(kEmptyFindSearch);
  auto matcher = FindMatcher::build(text, query);
  if (!matcher) return fail(matcher.error());
  if (cancelled()) return fail(ErrorKind::kCancelled, kFindCancelled);
  if (text.size() >= limits.parallel_from_bytes && text.size() > limits.piece_bytes && matcher->splittable()) {
    return parallel_scan(text, *matcher, selection_from, selection_to, cancel, limits);
  }

  FindScanOutcome outcome;
  StoredFindScan& scan = outcome.scan;
  Utf16Positions positions(text);
  const auto started = limits.now();
  bool matched_before = false;
  std::size_t last_end = 0;
  FindEvent event;
  while (matcher->next(event)) {
    const std::size_t start = event.start;
    const std::size_t end = event.end;
    // An empty match where the last one ended is not reported.
    if (start == end && matched_before && start == last_end) continue;
    if (scan.spans.size() < limits.max_kept_spans) scan.spans.push_back({positions.at(start), positions.at(end)});
    ++scan.match_count;
    if (limits.check_every != 0 && scan.match_count % limits.check_every == 0) {
      if (cancelled()) return fail(ErrorKind::kCancelled, kFindCancelled);
      if (std::chrono::duration_cast<std::chrono::milliseconds>(limits.now() - started) > limits.time_budget) {
        scan.approximate = true;
        break;
      }
    }
    matched_before = true;
    last_end = end;
  }
  if (cancelled()) return fail(ErrorKind::kCancelled, kFindCancelled);
  outcome.current_match = current_match_of(scan, selection_from, selection_to);
  return outcome;
}

std::uint64_t current_match_index(std::span<const FindSpan> spans, std::uint64_t selection_from,
                                  std::uint64_t selection_to) {
  if (spans.empty()) return 0;
  auto after = std::upper_bound(spans.begin(), spans.end(), selection_to,
                                [](std::uint64_t to, const FindSpan& span) { return to < span.start; });
  const auto p = static_cast<std::uint64_t>(after - spans.begin());
  if (p >= 1 && spans[p - 1].end > selection_from) return p;
  if (p < spans.size()) return p + 1;
  return 1;
}

std::uint64_t current_match_of(const StoredFindScan& scan, std::uint64_t selection_from, std::uint64_t selection_to) {
  if (scan.approximate || scan.spans.size() != scan.match_count) return 0;
  return current_match_index(scan.spans, selection_from, selection_to);
}

}  // namespace tw::search
