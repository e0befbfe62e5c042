// The notes folder: where it is, the rules it must satisfy, its creation, and the classification of a
// file as a vellum (inside it) or a local file. Nothing is cached: every call re-reads `notes_root`.
#pragma once

#include <filesystem>

#include "common/result.h"
#include "store/paths.h"
#include "store/storage.h"

namespace tw {

inline constexpr const char* kNotesRootSettingKey = "notes_root";

struct NotesRoot {
  std::filesystem::path path;
  bool configured = false;  // true when it came from the `notes_root` setting
};

// The XDG documents folder (else ~/Documents) joined with "Tarnwick". Not created here.
Result<std::filesystem::path> default_notes_root();

// The setting `notes_root` exactly as stored (absolute, not checked on disk), else the default.
Result<NotesRoot> effective_notes_root(const AppStorage& storage);
// The same from the setting's value as read (none: not configured).
Result<NotesRoot> notes_root_from_setting(const std::optional<std::string>& value);

// The canonical form of an existing folder once it passes the notes-folder rules of ensure_notes_root_dir.
Result<std::filesystem::path> check_notes_root_dir(const std::filesystem::path& folder);

// The canonical notes folder once it passes the rules (a real directory, not a link, not a file-system
// root, not the home folder itself). With `create`, a folder that cannot be inspected is created first,
// parents included: pass it only when a vellum is about to be written into the folder.
Result<std::filesystem::path> ensure_notes_root_dir(const AppStorage& storage, bool create);

struct DocumentClassification {
  std::filesystem::path canonical_path;
  DocumentSource source = DocumentSource::kLocal;
};

// Classifies an existing file. A notes folder that fails its rules makes every file local; that failure
// is not reported.
Result<DocumentClassification> classify_document_path(const AppStorage& storage, const std::filesystem::path& path);
// The same against a notes folder already resolved by ensure_notes_root_dir(storage, false), for
// classifying many files at once.
Result<DocumentClassification> classify_document_path(const Result<std::filesystem::path>& notes_root,
                                                      const std::filesystem::path& path);

}  // namespace tw
