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

// Writes the text on the blocking pool and records the save: the grant of a recreated file, the tracked
// row (its failure fails the save) and "files://recent-updated" "saved". A write task that cannot be
// joined fails with `join_prefix` and the cause.
// REQUIRES: the caller holds the document's save lock.
Task<Status> write_vellum_and_track(App& app, std::string window_label, VellumWriteTarget target, std::string text,
                                    files::LineEnding line_ending, files::TextEncoding encoding,
                                    std::string join_prefix);

// The same on the calling thread, for the worker; the tracked row's failure is only reported.
Status write_vellum_now(AppStorage& storage, DocumentRegistry& registry, EventSink& events,
                        const std::string& window_label, const VellumWriteTarget& target, const std::string& text,
                        files::LineEnding line_ending, files::TextEncoding encoding);

}  // namespace tw
