/*
 * Joins the command tables of dialogs, renaming, untracking and copies into one list. It is built
 * on the first call and kept in a static, so the returned span stays valid afterwards.
 */
#include "files/commands/document_commands.h"

#include <vector>

#include "files/commands/copies.h"
#include "files/commands/document_dialogs.h"
#include "files/commands/rename_delete.h"
#include "files/commands/untrack_reveal.h"

namespace tw::files {

std::span<const Command> document_commands() {
  static const std::vector<Command> all = [] {
    std::vector<Command> out;
    for (auto part : {document_dialog_commands(), rename_delete_commands(), untrack_reveal_commands(),
                      copy_commands()})
      out.insert(out.end(), part.begin(), part.end());
    return out;
  }();
  return all;
}

}  // namespace tw::files
