// The table of every command the core answers. Each subsystem lists its own commands; this file
// only joins the lists.
#include <vector>

#include "app/commands/app_info_commands.h"
#include "app/commands/clipboard_commands.h"
#include "app/commands/external_open_commands.h"
#include "app/commands/update_commands.h"
#include "command/dispatcher.h"
#include "csv/commands.h"
#include "files/commands/document_commands.h"
#include "files/commands/file_commands.h"
#include "langdetect/commands.h"
#include "langnaming/commands.h"
#include "markdown/commands/about_link_commands.h"
#include "markdown/commands/markdown_link_commands.h"
#include "markdown/commands/preview_commands.h"
#include "search/commands/find_commands.h"
#include "search/commands/search_commands.h"
#include "store/commands/autosave_commands.h"
#include "store/commands/recent_files_commands.h"
#include "transform/commands.h"

namespace tw {

// The joined list is built on the first call, and later calls return a view of the same vector.
// That view stays valid because the vector is static and nothing changes it after the build.
std::span<const Command> command_table() {
  // Initialization of a function-local static runs once even when several threads make the first
  // call together.
  static const std::vector<Command> table = [] {
    std::vector<Command> all;
    // The braced list needs every part to have the same type, so a new subsystem's function must
    // return the same span type as the others. Entries are copied in the order listed here.
    for (auto part : {app_info_commands(), clipboard_commands(), external_open_commands(), update_commands(),
                      langdetect::detection_commands(), langnaming::naming_commands(), recent_files_commands(),
                      files::file_commands(), files::document_commands(), autosave_commands(),
                      transform::transform_commands(), csv::csv_commands(), markdown::about_link_commands(),
                      markdown::preview_commands(), markdown::markdown_link_commands(), search::search_commands(),
                      search::editor_find_commands()})
      all.insert(all.end(), part.begin(), part.end());
    return all;
  }();
  return table;
}

}  // namespace tw
