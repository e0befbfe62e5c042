// `clipboard_write_chunk`: one numbered raw-byte chunk of a large copy, or its cancel.
#pragma once

#include <span>

#include "command/dispatcher.h"

namespace tw {

std::span<const Command> clipboard_commands();

}  // namespace tw
