/*
 * Builds one index over the command table on first use, never frees it, and serves lookups and
 * dispatches from it.
 */
#include "command/dispatcher.h"

namespace tw {
namespace {

const CommandIndex& table_index() {
  static const auto* index = new CommandIndex(command_table());
  return *index;
}

}  // namespace

const Command* find_command(std::string_view name) { return table_index().find(name); }

bool dispatch_command(App& app, Request&& req) { return table_index().dispatch(app, std::move(req)); }

}  // namespace tw
