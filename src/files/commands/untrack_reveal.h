// Taking a local file off the recent list, and showing a document's file in the file manager.
#pragma once

#include <span>

#include "command/dispatcher.h"

namespace tw::files {

// `untrack_local_file` and `reveal_document`.
std::span<const Command> untrack_reveal_commands();

}  // namespace tw::files
