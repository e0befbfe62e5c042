// The commands that act on whole documents: the Open and "Save As" dialogs, renaming and deleting
// vellums, untracking and revealing, and copies.
#pragma once

#include <span>

#include "command/dispatcher.h"

namespace tw::files {

std::span<const Command> document_commands();

}  // namespace tw::files
