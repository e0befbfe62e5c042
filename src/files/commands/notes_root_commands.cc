/*
 * Keeps the notes folder under one settings key and lets the page pick it, look it up or reset it.
 * A picked folder goes from the native dialog, run as a blocking task, through
 * `check_chosen_notes_root`, and only the resolved path that comes back is written to the store,
 * as display text. A refusal on the way leaves the stored value alone. Looking up the default
 * folder needs no settings store, while the other commands fail without one.
 */
#include "files/commands/notes_root_commands.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "platform/services.h"
#include "store/notes_root.h"
#include "store/paths.h"
#include "store/storage.h"

namespace tw::files {
namespace fs = std::filesystem;

namespace {

constexpr const char* kNotesRootKey = "notes_root";
constexpr const char* kFilesystemRoot = "Notes root cannot be a filesystem root.";

// Tells whether anything follows the root: "/" gives false, "/home" gives true.
bool has_parent(const fs::path& path) { return path.has_relative_path(); }

Task<Answer> pick_notes_root_command(App& app, Request& req) {
  auto storage = app.state<AppStorage>();
  if (!storage) co_return Answer::error("The settings store is not available.");
  Dialogs* dialogs = app.services() ? app.services()->dialogs : nullptr;
  FileDialogOptions options;
  options.owner_window = req.window;
  options.title = "Choose Tarnwick notes folder";
  // Awaited as a named local: this compiler destroys temporaries of a co_await expression twice.
  auto dialog = app.runtime().blocking("notes-folder dialog task", [&]() -> Result<std::optional<fs::path>> {
    // A missing dialog service comes back as a task result, so the page sees it in the same form
    // as a dialog that failed.
    if (!dialogs) return fail("the folder dialog is not available");
    return dialogs->pick_folder(options);
  });
  auto chosen = co_await dialog;
  // Three layers are unpacked in turn: whether the task ran, whether the dialog worked, and
  // whether a folder was picked.
  if (!chosen) co_return Answer::error(chosen.error());
  if (!*chosen) co_return Answer::error("Failed to join notes-folder dialog task: " + chosen->error().message);
  const std::optional<fs::path>& picked = chosen->value();
  // Closing the dialog without a choice is not an error: the answer is null and the setting stays
  // as it was.
  if (!picked) co_return Answer::ok(nullptr);
  auto folder = check_chosen_notes_root(*picked);
  if (!folder) co_return Answer::error(folder.error());
  std::string stored = display_path(*folder);
  if (auto s = persist_app_setting(*storage, kNotesRootKey, stored); !s) co_return Answer::error(s.error());
  co_return Answer::ok(stored);
}

Answer resolve_notes_root_command(App& app, Request&) {
  auto storage = app.state<AppStorage>();
  if (!storage) return Answer::error("The settings store is not available.");
  auto root = effective_notes_root(*storage);
  if (!root) return Answer::error(root.error());
  return Answer::ok(display_path(root->path));
}

Answer resolve_default_notes_root_command(App&, Request&) {
  auto root = default_notes_root();
  if (!root) return Answer::error(root.error());
  return Answer::ok(display_path(*root));
}

Answer reset_notes_root_command(App& app, Request&) {
  auto storage = app.state<AppStorage>();
  if (!storage) return Answer::error("The settings store is not available.");
  // Storing no value removes the setting.
  if (auto s = persist_app_setting(*storage, kNotesRootKey, std::nullopt); !s) return Answer::error(s.error());
  return Answer::ok(nullptr);
}

constexpr Command kCommands[] = {
    async_command("pick_notes_root", pick_notes_root_command),
    sync_command("resolve_notes_root", resolve_notes_root_command),
    sync_command("resolve_default_notes_root", resolve_default_notes_root_command),
    sync_command("reset_notes_root", reset_notes_root_command),
};

}  // namespace

std::span<const Command> notes_root_commands() { return kCommands; }

Result<fs::path> check_chosen_notes_root(const fs::path& chosen) {
  if (!chosen.is_absolute())
    return fail("Selected folder is not a filesystem path: " + lossy_path_text(chosen) + " is not absolute");
  fs::path candidate;
  if (auto resolved = canonicalize_owned_path(chosen)) {
    struct stat st {};
    if (::stat(resolved->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail("Notes root must be a directory.");
    candidate = std::move(*resolved);
  } else {
    // A trailing slash leaves the file name empty, so "/data/notes/" is cut to "/data/notes"
    // before its parent and last name are taken.
    fs::path trimmed = chosen.has_filename() ? chosen : chosen.parent_path();
    if (!has_parent(trimmed)) return fail(kFilesystemRoot);
    auto parent = canonicalize_owned_path(trimmed.parent_path());
    if (!parent) return fail("Notes root parent directory does not exist.");
    if (!trimmed.has_filename() || trimmed.filename() == "." || trimmed.filename() == "..")
      return fail("Notes root must name a directory.");
    candidate = *parent / trimmed.filename();
  }
  // Tested on the resolved path, so another spelling of the root is refused too.
  if (!has_parent(candidate)) return fail(kFilesystemRoot);
  if (const char* home = std::getenv("HOME"); home && *home) {
    // Both sides are resolved before they are compared. Only the home directory itself is refused,
    // and the test is skipped when HOME is unset, empty or cannot be resolved.
    auto profile = canonicalize_owned_path(home);
    if (profile && !paths_differ(*profile, candidate))
      return fail("Notes root cannot be your home directory itself; choose a subfolder.");
  }
  // The folder must resolve at this point, so one that is still missing is refused here even if
  // its parent exists and its name is acceptable.
  auto resolved = canonicalize_owned_path(chosen);
  if (!resolved) return fail("Cannot resolve selected notes folder: " + resolved.error().message);
  return resolved;
}

}  // namespace tw::files
