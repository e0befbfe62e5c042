// recent_files_tests runs the recent files command, on the database and the document store.
#include "store/commands/recent_files_commands.h"
#include "support/command_app.h"
#include "support/command_runner.h"

namespace tw {

std::span<const Command> command_table() { return recent_files_commands(); }

}  // namespace tw

namespace tw::testing {

Status setup_command_app(App& app) {
  if (auto opened = open_app_storage(app); !opened) return opened;
  start_document_store(app);
  return {};
}

}  // namespace tw::testing
