// Byte fixtures written as numbers, for inputs that hold NULs or invalid sequences.
#pragma once

#include <initializer_list>
#include <string>

#include "files/large_buffer.h"

namespace tw::files::test {

inline std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// `piece` `times` times over, by doubling: fixtures reach hundreds of megabytes.
inline std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  const std::size_t total = piece.size() * times;
  reserve_large(out, total);
  if (times > 0) out.append(piece);
  while (out.size() > 0 && out.size() * 2 <= total) out += out;
  out.append(out, 0, total - out.size());
  return out;
}

}  // namespace tw::files::test
