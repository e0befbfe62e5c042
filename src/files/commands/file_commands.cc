/*
 * Gathers the tables for reading, writing, settings, the last active document and the notes folder
 * into one static list, filled once on first use; later calls return a span over the same storage.
 */
#include "files/commands/file_commands.h"

#include <vector>

#include "files/commands/last_active.h"
#include "files/commands/notes_root_commands.h"
#include "files/commands/read_file_content.h"
#include "files/commands/settings.h"
#include "files/commands/write_file_content.h"

namespace tw::files {

std::span<const Command> file_commands() {
  static const std::vector<Command> all = [] {
    std::vector<Command> out;
    for (auto part : {read_commands(), write_commands(), settings_commands(), last_active_commands(),
                      notes_root_commands()})
      out.insert(out.end(), part.begin(), part.end());
    return out;
  }();
  return all;
}

}  // namespace tw::files
