// The sidebar's recent list as a command.
#pragma once

#include <span>

#include "command/dispatcher.h"

namespace tw {

// `get_recent_files`.
std::span<const Command> recent_files_commands();

}  // namespace tw
