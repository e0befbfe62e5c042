#pragma once

#include <cstddef>
#include <string_view>

namespace tw::transform {

struct HtmlEntity {
  std::string_view name;  // without "&" and ";"
  std::string_view text;  // one or two characters, UTF-8
};

inline constexpr std::size_t kHtmlEntityCount = 2125;
// Sorted by name (byte order). Constant data: the compiler refuses a table that would need an
// initializer at start-up.
extern constinit const HtmlEntity kHtmlEntities[kHtmlEntityCount];

}  // namespace tw::transform
