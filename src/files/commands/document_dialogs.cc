#include "files/commands/document_dialogs.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "command/arguments.h"
#include "files/commands/document_command_support.h"
#include "files/commands/rename_delete.h"
#include "langnaming/file_names.h"
#include "platform/services.h"
#include "store/notes_root.h"
#include "store/paths.h"
#include "store/storage.h"

namespace tw::files {
namespace fs = std::filesystem;

namespace {

constexpr const char* kSaveCommand = "pick_save_document";

using DialogAnswer = Result<std::optional<fs::path>>;

// Shows one dialog on the blocking pool. A failed task ends in "Failed to join <task>: <cause>".
Task<DialogAnswer> run_dialog(App& app, std::string task, FileDialogOptions options, bool save) {
  Dialogs* dialogs = app.services() ? app.services()->dialogs : nullptr;
  // Awaited as a named local: this compiler destroys temporaries of a co_await expression twice.
  auto dialog = app.runtime().blocking(task, [&]() -> DialogAnswer {
    if (!dialogs) return fail("the file dialog is not available");
    return save ? dialogs->save_file(options) : dialogs->pick_file(options);
  });
  auto shown = co_await dialog;
  if (!shown) co_return fail(shown.error());
  if (!*shown) co_return fail(Error::task_failed(task, shown->error().message));
  co_return std::move(*shown);
}

// The dialogs answer local paths; anything else came from a URL without a local file behind it.
Status check_chosen_path(const fs::path& chosen) {
  if (!chosen.is_absolute()) return fail("Selected file is not a filesystem path: URL is not a valid path");
  return {};
}

Json descriptor_answer(const AuthorizedDocument& document) {
  return serialize_optional_descriptor(document_descriptor_from_grant(document));
}

// A grant for a chosen file that exists: manage exactly when it lies in the notes folder.
Result<AuthorizedDocument> grant_existing_file(const AppStorage& storage, DocumentRegistry& registry,
                                               const std::string& window, const fs::path& chosen) {
  auto classified = classify_document_path(storage, chosen);
  if (!classified) return fail(classified.error());
  return issue_document_grant(registry, window, classified->canonical_path, classified->source,
                              permissions_for_source(classified->source));
}

Task<Answer> pick_document_command(App& app, Request& req) {
  auto storage = app.state<AppStorage>();
  auto registry = app.state<DocumentRegistry>();
  if (!storage || !registry) co_return Answer::error(kStoreUnavailable);
  FileDialogOptions options;
  options.owner_window = req.window;
  auto dialog = run_dialog(app, "open dialog task", std::move(options), false);
  auto chosen = co_await dialog;
  if (!chosen) co_return Answer::error(chosen.error());
  if (!*chosen) co_return Answer::ok(nullptr);
  if (auto s = check_chosen_path(**chosen); !s) co_return Answer::error(s.error());
  auto granted = grant_existing_file(*storage, *registry, req.window, **chosen);
  if (!granted) co_return Answer::error(granted.error());
  co_return Answer::ok(descriptor_answer(*granted));
}

// The dialog's folder and proposed name: the current document's own, or the notes folder and the
// cleaned suggestion for text that has no file yet.
Result<FileDialogOptions> prepare_save_dialog(const AppStorage& storage, DocumentRegistry& registry,
                                              const Request& req) {
  auto id = read_optional_string_argument(kSaveCommand, "currentDocumentId", req);
  if (!id) return fail(id.error());
  auto generation = read_optional_u64_argument(kSaveCommand, "currentDocumentGeneration", req);
  if (!generation) return fail(generation.error());
  auto suggested = read_optional_string_argument(kSaveCommand, "suggestedName", req);
  if (!suggested) return fail(suggested.error());

  FileDialogOptions options;
  options.owner_window = req.window;
  options.title = "Save As";
  if (*id && *generation) {
    auto current = authorize_managed_document(storage, registry, req.window, **id, **generation,
                                              DocumentOperation::kRead);
    if (!current) return fail(current.error());
    if (current->canonical_path.has_parent_path()) options.start_folder = current->canonical_path.parent_path();
    if (current->canonical_path.has_filename())
      options.file_name = lossy_path_text(current->canonical_path.filename());
    return options;
  }
  auto notes = ensure_notes_root_dir(storage, true);
  if (!notes) return fail(notes.error());
  options.start_folder = *notes;
  if (*suggested) {
    std::string cleaned = langnaming::sanitize_file_name(**suggested);
    if (auto valid = validate_file_name(cleaned); !valid) return fail(valid.error());
    options.file_name = std::move(cleaned);
  }
  return options;
}

// A path where nothing can be inspected is a file about to be created: vellums inside the notes
// folder, local elsewhere or when the folder cannot be resolved.
Result<AuthorizedDocument> grant_new_save_path(const AppStorage& storage, DocumentRegistry& registry,
                                               const std::string& window, const fs::path& chosen) {
  auto resolved = validate_new_document_path(chosen);
  if (!resolved) return fail(resolved.error());
  DocumentSource source = DocumentSource::kLocal;
  if (auto notes = ensure_notes_root_dir(storage, false)) {
    auto inside = path_is_within(*resolved, *notes);
    if (!inside) return fail(inside.error());
    if (*inside) source = DocumentSource::kVellums;
  }
  return register_document_path(registry, window, *resolved, source, permissions_for_source(source));
}

Task<Answer> pick_save_document_command(App& app, Request& req) {
  auto storage = app.state<AppStorage>();
  auto registry = app.state<DocumentRegistry>();
  if (!storage || !registry) co_return Answer::error(kStoreUnavailable);
  auto options = prepare_save_dialog(*storage, *registry, req);
  if (!options) co_return Answer::error(options.error());
  auto dialog = run_dialog(app, "save dialog task", std::move(*options), true);
  auto chosen = co_await dialog;
  if (!chosen) co_return Answer::error(chosen.error());
  if (!*chosen) co_return Answer::ok(nullptr);
  const fs::path& path = **chosen;
  if (auto s = check_chosen_path(path); !s) co_return Answer::error(s.error());

  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    auto registered = grant_new_save_path(*storage, *registry, req.window, path);
    if (!registered) co_return Answer::error(registered.error());
    co_return Answer::ok(descriptor_answer(*registered));
  }
  // Something is there: it must be a file the page may replace through its grant.
  auto granted = grant_existing_file(*storage, *registry, req.window, path);
  if (!granted) co_return Answer::error(granted.error());
  co_return Answer::ok(descriptor_answer(*granted));
}

constexpr Command kCommands[] = {
    async_command("pick_document", pick_document_command),
    async_command("pick_save_document", pick_save_document_command),
};

}  // namespace

std::span<const Command> document_dialog_commands() { return kCommands; }

Json serialize_optional_descriptor(const std::optional<DocumentDescriptor>& descriptor) {
  if (!descriptor) return nullptr;
  return serialize_document_descriptor(*descriptor);
}

}  // namespace tw::files
