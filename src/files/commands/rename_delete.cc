/*
 * Renames and deletes managed vellum files on disk and brings the tracked row, the window's grant
 * and the autosave entry into line. Both commands go through `lock_managed_vellum`, which returns
 * the save lock together with a grant checked under that lock. The file operation then runs as a
 * blocking task, and the records change only after it has succeeded. The lock is released next,
 * and last an event tells the windows that the recent files changed.
 */
#include "files/commands/rename_delete.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "files/atomic_write.h"
#include "files/commands/document_command_support.h"
#include "langnaming/file_names.h"
#include "store/autosave_registry.h"
#include "store/save_coordinator.h"
#include "store/storage.h"
#include "store/tracked_files.h"
#include "text/unicode.h"

namespace tw::files {
namespace fs = std::filesystem;

namespace {

constexpr const char* kRename = "rename_file";
constexpr const char* kDelete = "delete_file";
constexpr const char* kInvalidOrExpired = "Document authorization is invalid or expired.";

// Carries the lock and the grant checked under it together, so the lock stays held after the
// helper returns.
struct ManagedVellum {
  SaveGuard guard;
  AuthorizedDocument document;
};

// The vellum behind the handle, checked once more after its save lock is held: whatever changed
// the grant while this command waited (a rename, a delete) wins, and this command sees it.
Task<Result<ManagedVellum>> lock_managed_vellum(App& app, const std::string& window, const DocumentHandle& handle,
                                               const char* local_refusal) {
  if (!app.state<AppStorage>() || !app.state<DocumentRegistry>() || !app.state<AutosaveRegistry>() ||
      !app.state<SaveCoordinator>())
    co_return fail(kStoreUnavailable);
  auto& storage = *app.state<AppStorage>();
  auto& registry = *app.state<DocumentRegistry>();
  // The lock is keyed by path, so this first check is needed just to learn which path to lock.
  auto first = authorize_document(registry, window, handle.document_id, handle.generation, DocumentOperation::kManage);
  if (!first) co_return fail(first.error());
  // Kept as a named local because this compiler destroys temporaries of a co_await expression
  // twice.
  Task<SaveGuard> locking = app.state<SaveCoordinator>()->lock(SaveKey::for_path(first->canonical_path));
  SaveGuard guard = co_await locking;
  auto document = resolve_tracked_document(storage, registry, window, handle.document_id, handle.generation,
                                           DocumentOperation::kManage);
  if (!document) co_return fail(document.error());
  // The lock held is the one for the first path. If the grant moved from a.md to b.md during the
  // wait, going on would change b.md under the lock of a.md.
  if (paths_differ(document->canonical_path, first->canonical_path)) co_return fail(kInvalidOrExpired);
  if (document->source != DocumentSource::kVellums) co_return fail(local_refusal);
  co_return ManagedVellum{std::move(guard), std::move(*document)};
}

Task<Answer> rename_file_command(App& app, Request& req) {
  auto handle = read_document_handle(kRename, req);
  if (!handle) co_return Answer::error(handle.error());
  auto new_name = read_string_argument(kRename, "newName", req);
  if (!new_name) co_return Answer::error(new_name.error());
  const std::string& window = req.window;
  auto locking = lock_managed_vellum(app, window, *handle, "Rename is only available for managed vellum files.");
  auto locked = co_await locking;
  if (!locked) co_return Answer::error(locked.error());
  const fs::path old_path = locked->document.canonical_path;

  const std::string name = langnaming::sanitize_file_name(*new_name);
  // Judges the sanitised name, which is the one used for the target, not the text the page sent.
  if (auto valid = validate_file_name(name); !valid) co_return Answer::error(valid.error());
  if (!old_path.has_parent_path()) co_return Answer::error("File has no parent directory.");
  const fs::path target = langnaming::unique_file_path(old_path.parent_path(), name, old_path);
  // The target is the file's present path, so nothing is moved and the page gets its current
  // descriptor back with the generation unchanged.
  if (!paths_differ(target, old_path))
    co_return Answer::ok(serialize_document_descriptor(document_descriptor_from_grant(locked->document)));

  auto moving = app.runtime().blocking("rename task", [&] { return rename_file_blocking(old_path, target); });
  auto moved = co_await moving;
  // The outer result tells whether the task ran, the inner one whether the move worked. Either
  // failure returns before a record is touched.
  if (!moved) co_return Answer::error(task_failure("Rename task failed: ", moved.error()));
  if (!*moved) co_return Answer::error("Failed to rename file: " + moved->error().message);

  if (auto s = update_renamed_tracked_file(*app.state<AppStorage>(), old_path, target); !s)
    co_return Answer::error(s.error());
  // Must follow the move, because the new path is resolved on disk and has to exist by then.
  auto reissued = reissue_renamed_grant(*app.state<DocumentRegistry>(), window, handle->document_id,
                                        handle->generation, target);
  if (!reissued) co_return Answer::error(reissued.error());
  // Takes path and generation from the reissued grant, since the handle the page sent still
  // carries the old generation.
  app.state<AutosaveRegistry>()->follow_rename(window, handle->document_id, reissued->canonical_path,
                                               reissued->generation);
  // Given up before the event, so work that the event sets off does not have to wait for this
  // lock.
  locked->guard.release();
  emit_event_to_all(app.events(), kRecentUpdatedEvent);
  co_return Answer::ok(serialize_document_descriptor(document_descriptor_from_grant(*reissued)));
}

Task<Answer> delete_file_command(App& app, Request& req) {
  auto handle = read_document_handle(kDelete, req);
  if (!handle) co_return Answer::error(handle.error());
  const std::string& window = req.window;
  auto locking = lock_managed_vellum(app, window, *handle, "Delete is only available for managed vellum files.");
  auto locked = co_await locking;
  if (!locked) co_return Answer::error(locked.error());
  const fs::path path = locked->document.canonical_path;

  auto deleting = app.runtime().blocking("delete task", [&] { return delete_file_blocking(path); });
  auto deleted = co_await deleting;
  if (!deleted) co_return Answer::error(task_failure("Delete task failed: ", deleted.error()));
  // A failed delete ends here, with the tracked row, the grant and the autosave entry still in
  // place.
  if (!*deleted) co_return Answer::error("Failed to delete file: " + deleted->error().message);

  // The file is gone for good: a row that cannot be removed now is dropped by the next notes-folder sync.
  (void)delete_tracked_file(*app.state<AppStorage>(), path);
  // The grant and the autosave entry go while the lock is still held, so a save waiting for it
  // cannot run between the delete and the revocation.
  app.state<DocumentRegistry>()->revoke(window, handle->document_id);
  app.state<AutosaveRegistry>()->remove_entry_for_document(window, handle->document_id);
  locked->guard.release();
  emit_event_to_all(app.events(), kRecentUpdatedEvent);
  co_return Answer::ok(nullptr);
}

constexpr Command kCommands[] = {
    async_command("rename_file", rename_file_command),
    async_command("delete_file", delete_file_command),
};

}  // namespace

std::span<const Command> rename_delete_commands() { return kCommands; }

// White space at the ends is ignored for the verdict only: " a.md " is judged as "a.md", and a
// name of blanks counts as empty. The caller's text is not changed.
Status validate_file_name(std::string_view name) {
  const std::string_view trimmed = text::trim(name);
  if (trimmed.empty()) return fail("File name cannot be empty.");
  if (trimmed.find_first_of("/\\") != std::string_view::npos) return fail("File name cannot contain path separators.");
  // Read as unsigned so that bytes of multi-byte UTF-8 characters pass. As signed values they
  // could be negative and fall below 0x20: "é" is 0xC3 0xA9.
  for (unsigned char c : trimmed)
    if (c < 0x20 || c == 0x7F) return fail("File name contains invalid characters.");
  return {};
}

// The resolved path, not the one passed in, goes into the grant. A registry refusal is reported as
// an expired handle, the same text that a handle overtaken by another rename gets.
Result<AuthorizedDocument> reissue_renamed_grant(DocumentRegistry& registry, const std::string& window_label,
                                                 const std::string& document_id, std::uint64_t generation,
                                                 const fs::path& new_path) {
  auto resolved = validate_existing_document_path(new_path);
  if (!resolved) return fail(resolved.error());
  auto moved = registry.move_renamed_grant(window_label, document_id, generation, *resolved);
  if (!moved) return fail(kInvalidOrExpired);
  return std::move(*moved);
}

Status rename_file_blocking(const fs::path& old_path, const fs::path& new_path) {
  return move_file_no_replace(old_path.string(), new_path.string());
}

Status delete_file_blocking(const fs::path& path) {
  // A file that is already gone counts as a failure too. For a symbolic link, unlink removes the
  // link and not its target.
  if (::unlink(path.c_str()) != 0) return fail(std::strerror(errno));
  return {};
}

}  // namespace tw::files
