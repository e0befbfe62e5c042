// The preview's local images: read only when they lie inside the document's folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tw::markdown {

inline constexpr std::uint64_t kMaxImageBytes = 25 * 1024 * 1024;

// The bytes of a local image of the document at `document_path`, named by `resource_path` as the
// preview HTML writes it. The image must lie inside the document's folder.
Result<std::string> read_markdown_preview_asset_blocking(const std::filesystem::path& document_path,
                                                         std::string_view resource_path);

}  // namespace tw::markdown
