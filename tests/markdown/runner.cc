// markdown_tests runs the Markdown commands, on the database and the document store.
#include "markdown/commands/about_link_commands.h"
#include "markdown/commands/markdown_link_commands.h"
#include "markdown/commands/preview_commands.h"
#include "markdown/preview_state.h"
#include "support/command_app.h"
#include "support/command_runner.h"

namespace tw {

std::span<const Command> command_table() {
  static const std::vector<Command> all = testing::join_command_lists(
      {markdown::about_link_commands(), markdown::preview_commands(), markdown::markdown_link_commands()});
  return all;
}

}  // namespace tw

namespace tw::testing {

Status setup_command_app(App& app) {
  if (auto opened = open_app_storage(app); !opened) return opened;
  app.manage(std::make_shared<MarkdownPreviewState>());
  start_document_store(app);
  return {};
}

}  // namespace tw::testing
