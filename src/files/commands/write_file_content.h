// Saving a document on request: the whole editor text written in the document's format through its
// grant and under its save lock.
#pragma once

#include <span>

#include "command/dispatcher.h"

namespace tw::files {

// `write_file_content`.
std::span<const Command> write_commands();

}  // namespace tw::files
