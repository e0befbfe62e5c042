// What a test binary's runner source uses to list the commands it runs (its command_table()).
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "command/dispatcher.h"

namespace tw::testing {

// The lists one after another, for a command_table() that keeps them in a static.
std::vector<Command> join_command_lists(std::initializer_list<std::span<const Command>> lists);

}  // namespace tw::testing
