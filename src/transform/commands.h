#pragma once

#include <span>
#include <string>
#include <string_view>

#include "command/dispatcher.h"

namespace tw::transform {

// `editor_detect_indent`, `execute_transformation`, `cancel_transformation`.
std::span<const Command> transform_commands();

// The chunk boundaries of a text result: 4 MiB slices, each ending on a character boundary.
inline constexpr std::size_t kChunkSize = 4 * 1024 * 1024;
std::vector<std::string_view> result_chunks(std::string_view text);

}  // namespace tw::transform
