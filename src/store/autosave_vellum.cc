/*
 * Creates new vellums, decides whether a bound one may be written, and performs the write with its
 * bookkeeping. A bound save first passes guard_vellum_write, whose target says whether to replace
 * the file or create it anew; write_vellum_now then writes, confirms the grant of a recreated
 * file, updates the tracked row and announces the change. Creation follows a similar order but
 * first settles on a free name under that name's save lock. The bound path relies on the caller's
 * save lock, because nothing here takes it.
 */
#include "store/autosave_vellum.h"

#include <sys/stat.h>

#include <cerrno>

#include "files/atomic_write.h"
#include "langnaming/file_names.h"
#include "langnaming/naming.h"
#include "store/notes_root.h"
#include "store/save_coordinator.h"
#include "store/tracked_files.h"

namespace tw {
namespace fs = std::filesystem;

namespace {

constexpr const char* kWriteTask = "file write task";

// True only when a root is known and the system reports that nothing is there. Other errors, such
// as a denied permission, do not count as missing. errno is read straight after lstat, before
// another call can change it.
bool notes_folder_missing(const AppStorage& storage) {
  auto root = effective_notes_root(storage);
  struct stat st {};
  return root && ::lstat(root->path.c_str(), &st) != 0 && errno == ENOENT;
}

Status write_text(const VellumWriteTarget& target, const std::string& text, files::LineEnding line_ending,
                  files::TextEncoding encoding) {
  const std::string path = target.document.canonical_path.string();
  // A vanished file is created exclusively, so if something has appeared at the path since the
  // check, the write fails instead of replacing it. An existing file is replaced atomically.
  return target.recreate ? files::create_text_file_exclusive(path, text, line_ending, encoding)
                         : files::save_text_file_atomic(path, text, line_ending, encoding);
}

Status confirm_recreated(DocumentRegistry& registry, const std::string& window_label,
                         const VellumWriteTarget& target) {
  // Only a recreated file needs this step: its grant was for a file that did not exist yet, and
  // the registry must check it again now that it does.
  if (!target.recreate) return {};
  auto confirmed =
      revalidate_document_grant(registry, window_label, target.document.document_id, target.document.generation);
  if (!confirmed) return fail(confirmed.error());
  return {};
}

}  // namespace

Task<Result<CreatedVellum>> create_vellum_from_content(App& app, std::string window_label, std::string text,
                                                       std::string language_hint, files::LineEnding line_ending,
                                                       files::TextEncoding encoding) {
  // These shared pointers keep the services alive across the suspensions below.
  auto storage = app.state<AppStorage>();
  auto documents = app.state<DocumentRegistry>();
  auto saves = app.state<SaveCoordinator>();

  auto root = ensure_notes_root_dir(*storage, true);
  if (!root) co_return fail(root.error());
  auto suggested = langnaming::suggest_file_name(text, language_hint);
  const std::string name = langnaming::sanitize_file_name(suggested.filename);

  // Another writer may take the free name while this one waits for its lock: pick again under the lock.
  fs::path candidate = langnaming::unique_file_path(*root, name);
  // Declared outside the loop so that the lock on the chosen name is held until the function
  // returns, through the write, the grant and the tracked row.
  SaveGuard guard;
  for (;;) {
    guard = co_await saves->lock(SaveKey::for_path(candidate));
    fs::path again = langnaming::unique_file_path(*root, name);
    // The name is settled only when it is still the free one under its own lock. If another writer
    // created the candidate during the wait, the second pick differs and the loop waits for that
    // name's lock instead.
    if (!paths_differ(again, candidate)) break;
    guard.release();
    candidate = std::move(again);
  }

  auto resolved = validate_new_document_path(candidate);
  if (!resolved) co_return fail(resolved.error());
  // Must be read before the registration below, after which the window would have a grant in
  // either case. It tells the failure path whether the grant is this call's to withdraw.
  const bool had_grant = documents->has_path_grant(window_label, *resolved);
  AuthorizedDocument grant = documents->register_document(window_label, *resolved, DocumentSource::kVellums,
                                                          permissions_for_source(DocumentSource::kVellums), false);

  // The lambda captures by reference. That holds because this coroutine stays suspended, with its
  // locals in place, until the task has finished.
  auto written = co_await app.runtime().blocking(kWriteTask, [&] {
    return files::create_text_file_exclusive(resolved->string(), text, line_ending, encoding);
  });
  // Two results are folded into one: the outer says whether the task ran, the inner whether the
  // file was created.
  Status write_status = written ? *written : Status(fail(written.error()));
  if (!write_status) {
    // No file, no grant: a later save of this window must not find a handle to a file that never was.
    if (!had_grant) documents->revoke(window_label, grant.document_id);
    co_return fail(write_status.error());
  }

  // Done after the write because the grant was registered before the file existed. The confirmed
  // path, id and generation are the ones handed to the caller.
  auto confirmed = revalidate_document_grant(*documents, window_label, grant.document_id, grant.generation);
  if (!confirmed) co_return fail(confirmed.error());
  if (auto tracked = upsert_tracked_file(*storage, confirmed->canonical_path, false); !tracked)
    co_return fail(tracked.error());
  emit_event_to_all(app.events(), kRecentUpdatedEvent);
  co_return CreatedVellum{display_path(confirmed->canonical_path), confirmed->canonical_path, confirmed->document_id,
                          confirmed->generation, std::move(suggested.language)};
}

void emit_document_created(EventSink& events, const CreatedVellum& vellum) {
  Json payload = Json::object();
  payload["path"] = vellum.display_path;
  payload["documentId"] = vellum.document_id;
  payload["documentGeneration"] = vellum.document_generation;
  payload["detectedLanguage"] = vellum.detected_language;
  events.emit(kDocumentCreatedEvent, payload, "");
}

Result<VellumWriteTarget> authorize_vellum_write(DocumentRegistry& registry, const std::string& window_label,
                                                 const std::string& document_id, std::uint64_t generation) {
  auto document = authorize_document(registry, window_label, document_id, generation, DocumentOperation::kWrite);
  // A grant for a file that does not exist yet passes authorization too, and the write must then
  // create it.
  if (document) return VellumWriteTarget{*document, !document->exists};

  // The refusal may be due only to a vanished file, so the grant itself is looked up. Until the
  // file is known to be missing, failures return the first error, which describes the original
  // refusal.
  auto grant = registry.find_usable(window_label, document_id, generation);
  if (!grant || !grant->permissions.can_write || !grant->exists) return fail(document.error());
  struct stat st {};
  // Only ENOENT proves the file absent. If lstat succeeds or fails with, say, EACCES, the first
  // refusal stands.
  if (::lstat(grant->canonical_path.c_str(), &st) == 0 || errno != ENOENT) return fail(document.error());
  // The registry must know that the file is missing before the second authorization, or that would
  // fail just as the first did.
  if (!registry.mark_missing(document_id, grant->canonical_path)) return fail(document.error());
  auto again = authorize_document(registry, window_label, document_id, generation, DocumentOperation::kWrite);
  if (!again) return fail(again.error());
  return VellumWriteTarget{*again, true};
}

Result<VellumWriteTarget, RefusedVellumWrite> guard_vellum_write(DocumentRegistry& registry, const AppStorage& storage,
                                                                 const std::string& window_label,
                                                                 const std::string& document_id,
                                                                 std::uint64_t generation,
                                                                 const fs::path& bound_path) {
  using Refusal = Err<RefusedVellumWrite>;
  // This is more than a test: for a vanished file it also marks the grant as missing in the
  // registry.
  auto target = authorize_vellum_write(registry, window_label, document_id, generation);
  if (!target) {
    // The path check's words ("Cannot resolve document directory") tell a user nothing.
    if (notes_folder_missing(storage)) return Refusal{{VellumWriteRefusal::kNotesGone, kNotesFolderGoneMessage}};
    return Refusal{{VellumWriteRefusal::kUnauthorized, target.error().message}};
  }
  if (auto inside = ensure_within_notes_root(storage, target->document); !inside)
    return Refusal{{VellumWriteRefusal::kOutsideNotes, inside.error().message}};
  // A grant can be valid and still name another file than the entry does. Writing then would put
  // this window's text into the wrong document.
  if (paths_differ(target->document.canonical_path, bound_path) || target->document.source != DocumentSource::kVellums)
    return Refusal{{VellumWriteRefusal::kMoved, kAuthorizationMismatchMessage}};
  return std::move(*target);
}

Status write_vellum_now(AppStorage& storage, DocumentRegistry& registry, EventSink& events,
                        const std::string& window_label, const VellumWriteTarget& target, const std::string& text,
                        files::LineEnding line_ending, files::TextEncoding encoding, TrackedRowFailure tracked_row) {
  // The text goes to disk before its records, so a failed write leaves the tracked row untouched
  // and sends no event.
  if (auto s = write_text(target, text, line_ending, encoding); !s) return s;
  if (auto s = confirm_recreated(registry, window_label, target); !s) return s;
  if (auto s = upsert_tracked_file(storage, target.document.canonical_path, false); !s) {
    // The text is already on disk at this point. The caller chooses whether a missing row still
    // makes the save fail, which also skips the event, or is only printed.
    if (tracked_row == TrackedRowFailure::kFailsTheSave) return s;
    fprintf(stderr, "Autosave: failed to update tracked-file metadata: %s\n", s.error().message.c_str());
  }
  emit_recent_updated(events);
  return {};
}

Task<Status> write_vellum_and_track(App& app, std::string window_label, VellumWriteTarget target, std::string text,
                                    files::LineEnding line_ending, files::TextEncoding encoding,
                                    std::string join_prefix) {
  auto storage = app.state<AppStorage>();
  auto documents = app.state<DocumentRegistry>();
  // The references captured here stay valid because the parameters and shared pointers live in
  // this coroutine's frame until the task ends.
  auto written = co_await app.runtime().blocking(kWriteTask, [&] {
    return write_vellum_now(*storage, *documents, app.events(), window_label, target, text, line_ending, encoding,
                            TrackedRowFailure::kFailsTheSave);
  });
  // Only a task that did not complete gets the prefix; an error from the write itself is returned
  // unchanged below.
  if (!written) co_return fail(join_prefix + written.error().cause);
  co_return *written;
}

}  // namespace tw
