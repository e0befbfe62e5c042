#pragma once

#include <span>

#include "command/dispatcher.h"

namespace tw {

// The autosave entry commands, the submission, both flushes, `prepare_close` and `save_untitled_vellum`.
std::span<const Command> autosave_commands();

}  // namespace tw
