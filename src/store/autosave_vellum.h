// Writing a window's vellum for autosave: turning untitled text into a new vellum, authorising a write
// of a bound vellum (a vellum deleted behind the program's back is written anew at its path), and the
// write with its bookkeeping.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.h"
#include "files/text_format.h"
#include "platform/app.h"
#include "platform/task.h"
#include "store/autosave_registry.h"
#include "store/document_registry.h"
#include "store/storage.h"

namespace tw {

struct CreatedVellum {
  std::string display_path;
  std::filesystem::path path;
  std::string document_id;
  std::uint64_t document_generation = 1;
  std::string detected_language;  // the language naming used
};

// Names the text, creates the file directly in the notes folder (never replacing one), grants it to
// the window and tracks it. A grant this call registered is withdrawn when the file cannot be created;
// a failure after the write leaves the file on disk.
// REQUIRES: the caller holds the window label's save lock when the text is the window's untitled text.
Task<Result<CreatedVellum>> create_vellum_from_content(App& app, std::string window_label, std::string text,
                                                       std::string language_hint, files::LineEnding line_ending,
                                                       files::TextEncoding encoding);

// "autosave://document-created" {path, documentId, documentGeneration, detectedLanguage} to every window.
void emit_document_created(EventSink& events, const CreatedVellum& vellum);

struct VellumWriteTarget {
  AuthorizedDocument document;
  bool recreate = false;  // the file vanished: it is created anew at the same path, never replacing one
};

// authorize_document for writing. When only the file is missing (deleted by another program while the
// window showed it), the grant is turned back into one for a file about to be created, so the window's
// text can still be saved to that path.
Result<VellumWriteTarget> authorize_vellum_write(DocumentRegistry& registry, const std::string& window_label,
                                                 const std::string& document_id, std::uint64_t generation);

enum class VellumWriteRefusal : std::uint8_t {
  kUnauthorized,  // the grant is gone, stale or not writable
  kOutsideNotes,  // the file no longer lies inside the notes folder (or the folder fails its rules)
  kMoved,         // the grant names another file than the one the entry is bound to, or no vellum
  kNotesGone,     // the notes folder itself vanished: the text can only be kept elsewhere
};

struct RefusedVellumWrite {
  VellumWriteRefusal kind = VellumWriteRefusal::kUnauthorized;
  std::string message;  // the registry's or the notes folder's; kAuthorizationMismatchMessage when moved
};

inline constexpr const char* kNotesFolderGoneMessage =
    "The notes folder is gone, so this vellum cannot be saved. Use Save As to keep the text.";
inline constexpr const char* kAuthorizationMismatchMessage =
    "Autosave authorization no longer matches the active vellum.";

// The one check before any write of a window's bound vellum: the grant authorizes the write, the file is
// inside the notes folder, and it is still the vellum at `bound_path`. Callers word a refusal for their
// own answer by its kind.
// REQUIRES: the caller holds the save lock of `bound_path`.
Result<VellumWriteTarget, RefusedVellumWrite> guard_vellum_write(DocumentRegistry& registry, const AppStorage& storage,
                                                                 const std::string& window_label,
                                                                 const std::string& document_id,
                                                                 std::uint64_t generation,
                                                                 const std::filesystem::path& bound_path);

// What a failed write of the tracked row does to the save.
enum class TrackedRowFailure : std::uint8_t { kFailsTheSave, kIsOnlyReported };

// The write of a guarded vellum on the calling thread, and its record: the grant of a recreated file,
// the tracked row and "files://recent-updated" "saved".
// REQUIRES: the caller holds the document's save lock.
Status write_vellum_now(AppStorage& storage, DocumentRegistry& registry, EventSink& events,
                        const std::string& window_label, const VellumWriteTarget& target, const std::string& text,
                        files::LineEnding line_ending, files::TextEncoding encoding, TrackedRowFailure tracked_row);

// The same write on the blocking pool, failing the save when the tracked row cannot be written. A write
// task that cannot be joined fails with `join_prefix` and the cause.
// REQUIRES: the caller holds the document's save lock.
Task<Status> write_vellum_and_track(App& app, std::string window_label, VellumWriteTarget target, std::string text,
                                    files::LineEnding line_ending, files::TextEncoding encoding,
                                    std::string join_prefix);


}  // namespace tw
