// langnaming_tests runs the naming commands alone.
#include "langnaming/commands.h"
#include "support/command_runner.h"

namespace tw {

std::span<const Command> command_table() { return langnaming::naming_commands(); }

}  // namespace tw
