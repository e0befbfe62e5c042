/*
 * Takes a local file off the tracked list, or shows a document in the file manager. Both commands
 * start from the page's document handle and check it for the requesting window before they use its
 * path. Untracking changes the stored row, then the grant, and then tells the windows, but leaves
 * the file on disk alone. Revealing changes no record and hands the path to the platform's opener
 * on a blocking task.
 */
#include "files/commands/untrack_reveal.h"

#include "files/commands/document_command_support.h"
#include "platform/services.h"
#include "store/document_registry.h"
#include "store/storage.h"
#include "store/tracked_files.h"

namespace tw::files {
namespace {

Answer untrack_local_file_command(App& app, Request& req) {
  TW_ARG(handle, read_document_handle("untrack_local_file", req));
  auto storage = app.state<AppStorage>();
  auto registry = app.state<DocumentRegistry>();
  if (!storage || !registry) return Answer::error(kStoreUnavailable);
  auto document = resolve_tracked_document(*storage, *registry, req.window, handle.document_id, handle.generation,
                                           DocumentOperation::kRead);
  if (!document) return Answer::error(document.error());
  // Managed vellums are turned away before a record changes. Only files from elsewhere can be
  // untracked.
  if (document->source == DocumentSource::kVellums)
    return Answer::error("Cannot untrack a Tarnwick vellum file. Use Delete instead.");
  // The row goes first: if the store fails, the command returns with the window's grant still
  // valid, so the page can try again with the same handle.
  if (auto s = delete_tracked_file(*storage, document->canonical_path); !s) return Answer::error(s.error());
  registry->revoke(req.window, handle.document_id);
  emit_event_to_all(app.events(), kRecentUpdatedEvent);
  return Answer::ok(nullptr);
}

// A task, not a synchronous command: the file manager may take seconds to answer, and the main loop
// must keep serving the windows meanwhile.
Task<Answer> reveal_document_command(App& app, Request& req) {
  auto handle = read_document_handle("reveal_document", req);
  if (!handle) co_return Answer::error(handle.error());
  auto storage = app.state<AppStorage>();
  auto registry = app.state<DocumentRegistry>();
  if (!storage || !registry) co_return Answer::error(kStoreUnavailable);
  auto document = authorize_managed_document(*storage, *registry, req.window, handle->document_id,
                                             handle->generation, DocumentOperation::kRead);
  if (!document) co_return Answer::error(document.error());
  Opener* opener = app.services() ? app.services()->opener : nullptr;
  // Tested before the task starts, because the lambda uses the pointer without a check.
  if (!opener) co_return Answer::error("Failed to reveal document: the file manager is not available");
  // Awaited as a named local: this compiler destroys temporaries of a co_await expression twice.
  auto shown = app.runtime().blocking("reveal task", [opener, path = document->canonical_path] {
    return opener->reveal(path);
  });
  auto revealed = co_await shown;
  // The first test covers a task that failed to run, the second a file manager that refused. The
  // page sees the same prefix for both.
  if (!revealed) co_return Answer::error("Failed to reveal document: " + revealed.error().message);
  if (!*revealed) co_return Answer::error("Failed to reveal document: " + revealed->error().message);
  co_return Answer::ok(nullptr);
}

constexpr Command kCommands[] = {
    sync_command("untrack_local_file", untrack_local_file_command),
    async_command("reveal_document", reveal_document_command),
};

}  // namespace

std::span<const Command> untrack_reveal_commands() { return kCommands; }

}  // namespace tw::files
