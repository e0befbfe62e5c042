// csv_command_tests runs the table view's commands alone.
#include "csv/commands.h"
#include "support/command_runner.h"

namespace tw {

std::span<const Command> command_table() { return csv::csv_commands(); }

}  // namespace tw
