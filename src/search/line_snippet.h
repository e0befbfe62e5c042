#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tw::search {

// One line kept by the content search: its 1-based number and its text, trailing white space removed
// and cut to at most 500 bytes plus "…".
struct LineSnippet {
  std::optional<std::uint64_t> line_number;
  std::string text;

  bool operator==(const LineSnippet&) const = default;
};

}  // namespace tw::search
