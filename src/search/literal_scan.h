// Finding a byte string in a large text at memory speed: a vector compare of two of its rarest bytes
// picks the candidates, a full compare confirms them. ASCII letters can match in either case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tw::search {

class LiteralFinder {
 public:
  // `ascii_case`: each ASCII letter of `needle` also matches its other case; no other byte folds.
  // REQUIRES: `needle` is not empty.
  LiteralFinder(std::string_view needle, bool ascii_case);
  // Start of the first occurrence at or after `pos`, or npos.
  std::size_t find(std::string_view text, std::size_t pos) const;
  std::size_t size() const { return needle_.size(); }

 private:
  bool matches_at(const char* p) const;
#if defined(__x86_64__) && defined(__GNUC__)
  std::size_t find_avx2(const char* data, std::size_t n, std::size_t& s) const;
#endif

  std::string needle_;  // letters lower-cased under `ascii_case`
  std::string mask_;    // 0x20 where a letter folds, else 0
  std::size_t first_ = 0;   // offsets of the two rarest bytes
  std::size_t second_ = 0;
};

}  // namespace tw::search
