// Renaming and deleting vellums. Both hold the vellum's save lock from their last authorisation until
// the grant has moved or gone, so a write waiting for that lock finds the handle changed and fails
// instead of writing the old path again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "command/dispatcher.h"
#include "common/result.h"
#include "store/document_registry.h"

namespace tw::files {

// `rename_file` and `delete_file`.
std::span<const Command> rename_delete_commands();

// A name, trimmed of white space, must be non-empty and hold no separator and no control character.
Status validate_file_name(std::string_view name);

// Moves the window's grant to the renamed file: its path is `new_path` resolved, its generation one
// higher (saturating), so handles of the old generation stop working.
Result<AuthorizedDocument> reissue_renamed_grant(DocumentRegistry& registry, const std::string& window_label,
                                                 const std::string& document_id, std::uint64_t generation,
                                                 const std::filesystem::path& new_path);

// Never replaces a file at `new_path`; the error is the system's text.
Status rename_file_blocking(const std::filesystem::path& old_path, const std::filesystem::path& new_path);
Status delete_file_blocking(const std::filesystem::path& path);

}  // namespace tw::files
