#pragma once

#include <cstdint>
#include <string_view>

#include "platform/bridge.h"

namespace tw::transform {

// How formatters indent: one tab per level, or `width` spaces (with tabs, the width a tab stands for).
struct IndentOptions {
  bool use_tabs = false;
  uint32_t width = 2;
  bool operator==(const IndentOptions&) const = default;
};

// Guesses the indentation of a text from its first 1,000 lines; spaces of width 2 when nothing shows.
IndentOptions detect_indentation(std::string_view text);

// The pair a transformation's `params` (maybe null) ask for; "detect" guesses from `text`.
IndentOptions resolve_indent_options(const Json* params, std::string_view text);

}  // namespace tw::transform
