// The About dialog's project links as a command.
#pragma once

#include <span>

#include "command/dispatcher.h"

namespace tw::markdown {

// `open_about_link`.
std::span<const Command> about_link_commands();

}  // namespace tw::markdown
