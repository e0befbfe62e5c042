// editor_find_tests runs the editor find commands alone.
#include "search/commands/find_commands.h"
#include "support/command_runner.h"

namespace tw {

std::span<const Command> command_table() { return search::editor_find_commands(); }

}  // namespace tw
