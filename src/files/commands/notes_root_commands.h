// Choosing, showing and resetting the notes folder. The setting changes only through these commands.
#pragma once

#include <filesystem>
#include <span>

#include "command/dispatcher.h"
#include "common/result.h"

namespace tw::files {

// `pick_notes_root`, `resolve_notes_root`, `resolve_default_notes_root` and `reset_notes_root`.
std::span<const Command> notes_root_commands();

// The rules for a folder the user chose: the canonical folder to store, or the refusal.
Result<std::filesystem::path> check_chosen_notes_root(const std::filesystem::path& chosen);

}  // namespace tw::files
