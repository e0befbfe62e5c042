#pragma once

#include <cstddef>
#include <string_view>

namespace tw::transform {

// Length in bytes of the Unicode White_Space character at the start of `s`, or 0.
std::size_t white_space_length(std::string_view s);

}  // namespace tw::transform
