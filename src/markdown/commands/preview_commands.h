// The preview's commands: `render_markdown_preview`, `cancel_markdown_preview` and
// `read_markdown_preview_asset`.
#pragma once

#include <cstddef>
#include <span>

#include "command/dispatcher.h"

namespace tw::markdown {

inline constexpr std::size_t kMaxPreviewBytes = 5 * 1024 * 1024;

std::span<const Command> preview_commands();

}  // namespace tw::markdown
