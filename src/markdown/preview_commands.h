// The preview's commands: `render_markdown_preview`, `cancel_markdown_preview` and
// `read_markdown_preview_asset`.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "command/dispatcher.h"
#include "common/result.h"

namespace tw::markdown {

inline constexpr std::size_t kMaxPreviewBytes = 5 * 1024 * 1024;
inline constexpr std::uint64_t kMaxImageBytes = 25 * 1024 * 1024;

// The bytes of a local image of the document at `document_path`, named by `resource_path` as the
// preview HTML writes it. The image must lie inside the document's folder.
Result<std::string> read_markdown_preview_asset_blocking(const std::filesystem::path& document_path,
                                                         std::string_view resource_path);

std::span<const Command> preview_commands();

}  // namespace tw::markdown
