// The dispatcher of a test binary that runs only some subsystems' commands: over the command_table()
// that the binary's own runner source lists, where the program has the whole table of app/.
#include "support/command_runner.h"

namespace tw {
namespace {

const CommandIndex& listed() {
  static const auto* index = new CommandIndex(command_table());
  return *index;
}

}  // namespace

const Command* find_command(std::string_view name) { return listed().find(name); }

bool dispatch_command(App& app, Request&& req) { return listed().dispatch(app, std::move(req)); }

}  // namespace tw

namespace tw::testing {

std::vector<Command> join_command_lists(std::initializer_list<std::span<const Command>> lists) {
  std::vector<Command> all;
  for (auto list : lists) all.insert(all.end(), list.begin(), list.end());
  return all;
}

}  // namespace tw::testing
