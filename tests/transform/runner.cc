// transform_tests runs the transformation commands alone.
#include "support/command_runner.h"
#include "transform/commands.h"

namespace tw {

std::span<const Command> command_table() { return transform::transform_commands(); }

}  // namespace tw
