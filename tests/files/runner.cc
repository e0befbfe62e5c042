// The command tests of files/ run the file and document commands and the recent files list they fill,
// on the database and the document store.
#include "files/commands/document_commands.h"
#include "files/commands/file_commands.h"
#include "files/commands/file_read_cancellations.h"
#include "store/commands/recent_files_commands.h"
#include "support/command_app.h"
#include "support/command_runner.h"

namespace tw {

std::span<const Command> command_table() {
  static const std::vector<Command> all =
      testing::join_command_lists({files::file_commands(), files::document_commands(), recent_files_commands()});
  return all;
}

}  // namespace tw

namespace tw::testing {

Status setup_command_app(App& app) {
  if (auto opened = open_app_storage(app); !opened) return opened;
  app.manage(std::make_shared<FileReadCancellations>());
  start_document_store(app);
  return {};
}

}  // namespace tw::testing
