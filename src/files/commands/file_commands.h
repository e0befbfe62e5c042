// Every command of the file operations: reading and saving documents, settings, the last active
// document and the notes folder.
#pragma once

#include <span>

#include "command/dispatcher.h"

namespace tw::files {

std::span<const Command> file_commands();

}  // namespace tw::files
