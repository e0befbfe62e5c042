/*
 * Looks for a fixed byte string by testing two chosen needle bytes at many start positions at once
 * and fully comparing just the starts where both agree. The constructor folds the needle, builds
 * the mask and picks the two offsets; the searches then only read them. find carries one start
 * position through the AVX2, SSE2 and single-step loops, each going on where the wider one could
 * no longer load inside the text. Starts are tried in rising order throughout, so the first
 * confirmed one is the leftmost.
 */
#include "search/literal_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tw::search {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A rough frequency of a byte in notes and code (higher is more common): the candidates come from
// the rarest bytes, so fewer of them need the full compare.
int commonness(unsigned char c, bool folds) {
  // The index in this string sets the rank: "z" at 0 gives 140, "e" at 25 gives 240.
  static constexpr std::string_view kLetters = "zqxjkvbpygfwmucldrhsnioate";  // rising English frequency
  if (c == ' ') return 255;
  if (c >= 'a' && c <= 'z') return 140 + 4 * static_cast<int>(kLetters.find(static_cast<char>(c)));
  if (c >= 'A' && c <= 'Z') {
    const int lower = 140 + 4 * static_cast<int>(kLetters.find(static_cast<char>(c - 'A' + 'a')));
    return folds ? lower : lower - 60;
  }
  if (c >= '0' && c <= '9') return 130;
  if (c == '\n' || c == '\t' || c == '.' || c == ',' || c == '\r') return 160;
  if (c < 0x20) return 5;
  if (c < 0x80) return 100;
  return 60;
}

}  // namespace

LiteralFinder::LiteralFinder(std::string_view needle, bool ascii_case) : needle_(needle), mask_(needle.size(), '\0') {
  for (std::size_t i = 0; i < needle_.size(); ++i) {
    if (ascii_case && is_ascii_letter(needle_[i])) {
      // Setting bit 0x20 turns "K" (0x4B) into "k" (0x6B), and the mask does the same to the text
      // byte later. Other bytes keep mask 0, or "@" would also match "`".
      needle_[i] = static_cast<char>(needle_[i] | 0x20);
      mask_[i] = 0x20;
    }
  }
  auto rank = [&](std::size_t i) { return commonness(static_cast<unsigned char>(needle_[i]), mask_[i] != 0); };
  for (std::size_t i = 1; i < needle_.size(); ++i) {
    if (rank(i) < rank(first_)) first_ = i;
  }
  // Starts at an offset other than first_, so the loop below picks a different byte. For "the" the
  // ranks are 236, 212 and 240, which gives first_ = 1 and second_ = 0. A one-byte needle uses
  // offset 0 twice.
  second_ = first_ == 0 && needle_.size() > 1 ? 1 : 0;
  for (std::size_t i = 0; i < needle_.size(); ++i) {
    if (i != first_ && rank(i) < rank(second_)) second_ = i;
  }
}

// The caller must ensure that size() bytes are readable at p.
bool LiteralFinder::matches_at(const char* p) const {
  for (std::size_t k = 0; k < needle_.size(); ++k) {
    if (static_cast<char>(p[k] | mask_[k]) != needle_[k]) return false;
  }
  return true;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Thirty-two starts at a time while every byte the loads read lies inside the text; `s` is left at
// the first start not looked at.
__attribute__((target("avx2"))) std::size_t LiteralFinder::find_avx2(const char* data, std::size_t n,
                                                                     std::size_t& s) const {
  const std::size_t len = needle_.size();
  const __m256i want1 = _mm256_set1_epi8(needle_[first_]);
  const __m256i want2 = _mm256_set1_epi8(needle_[second_]);
  const __m256i fold1 = _mm256_set1_epi8(mask_[first_]);
  const __m256i fold2 = _mm256_set1_epi8(mask_[second_]);
  // The furthest byte a load can read is s + 31 + (len - 1), hence the bound: a needle of 5 needs
  // 36 bytes from s.
  for (; s + len + 31 <= n; s += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + s + first_));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + s + second_));
    auto bits = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, fold1), want1),
                                              _mm256_cmpeq_epi8(_mm256_or_si256(b, fold2), want2))));
    // Bit i stands for start s + i; taking the lowest bit first keeps the leftmost match first.
    while (bits != 0) {
      const std::size_t at = s + static_cast<std::size_t>(std::countr_zero(bits));
      if (matches_at(data + at)) return at;
      bits &= bits - 1;
    }
  }
  return std::string_view::npos;
}
#endif

std::size_t LiteralFinder::find(std::string_view text, std::size_t pos) const {
  const std::size_t n = text.size();
  const std::size_t len = needle_.size();
  // Testing pos > n first keeps the unsigned n - pos from wrapping.
  if (len == 0 || pos > n || n - pos < len) return std::string_view::npos;
  const char* data = text.data();
  std::size_t s = pos;
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    const std::size_t at = find_avx2(data, n, s);
    if (at != std::string_view::npos) return at;
  }
#endif
#if defined(__SSE2__)
  const __m128i want1 = _mm_set1_epi8(needle_[first_]);
  const __m128i want2 = _mm_set1_epi8(needle_[second_]);
  const __m128i fold1 = _mm_set1_epi8(mask_[first_]);
  const __m128i fold2 = _mm_set1_epi8(mask_[second_]);
  // Sixteen starts at a time while every byte the two loads read lies inside the text.
  for (; s + len + 15 <= n; s += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + s + first_));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + s + second_));
    auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, fold1), want1),
                                                                      _mm_cmpeq_epi8(_mm_or_si128(b, fold2), want2))));
    while (bits != 0) {
      const std::size_t at = s + static_cast<std::size_t>(std::countr_zero(bits));
      if (matches_at(data + at)) return at;
      bits &= bits - 1;
    }
  }
#endif
  // Takes the starts too near the end for a vector load: with n = 22 and len = 5, SSE2 covers 0 to
  // 15 and this loop 16 and 17.
  for (; s + len <= n; ++s) {
    if (matches_at(data + s)) return s;
  }
  return std::string_view::npos;
}

}  // namespace tw::search
