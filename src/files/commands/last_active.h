// The document that was active last, remembered as the setting `last_active_file` and granted anew
// at the next start.
#pragma once

#include <span>
#include <string>

#include "command/dispatcher.h"
#include "common/result.h"

namespace tw::files {

// `set_last_active_document` and `get_last_active_document`.
std::span<const Command> last_active_commands();

// The rules for a `last_active_file` the page writes itself: at most 32,768 bytes, no NUL, absolute,
// and a regular file when anything exists there at all. Reads file metadata only.
Status validate_last_active_path(const std::string& path);

}  // namespace tw::files
