// The forms of a document's path (normalised path, path key, display path, canonical path), the checks
// of a path that must name an existing file or a file about to be created, and a file's snapshot.
// Plain functions: nothing here keeps state between calls.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tw {

// Where a document lives: a vellum inside the notes folder, or any other (local) file.
enum class DocumentSource : std::uint8_t { kVellums = 0, kLocal = 1 };

// "vellums" or "local".
std::string_view document_source_name(DocumentSource source);

// Lexical normalisation of an absolute path: `.` dropped, `..` applied (never above the root), doubled
// and trailing separators dropped. Links are not resolved. Fails with "Tracked file path must be
// absolute." for a relative path.
Result<std::filesystem::path> normalize_absolute_path(const std::filesystem::path& path);

// The text that identifies a file in `tracked_files` and in containment tests: the normalised path,
// letter case kept (file systems here are case-sensitive). A path that is not valid UTF-8 is refused,
// since its lossy text could name two files.
Result<std::string> tracked_path_key(const std::filesystem::path& path);

// The path as the user knows it: its text unchanged (invalid UTF-8 shown as U+FFFD). Never fails.
std::string display_path(const std::filesystem::path& path);

// True when `path` is `folder` itself or lies below it, comparing keys component by component, so
// /x/notes-old is not inside /x/notes.
Result<bool> path_is_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// True when the two paths differ component by component; doubled or trailing separators make no
// difference, letter case does.
bool paths_differ(const std::filesystem::path& a, const std::filesystem::path& b);

// The components joined by single separators: two paths give the same text exactly when they do not
// differ in the sense above.
std::string path_component_text(const std::filesystem::path& path);

// The canonical path of an existing regular file that is not itself a symbolic link.
Result<std::filesystem::path> validate_existing_document_path(const std::filesystem::path& path);

// The resolved path (canonical parent joined with the file name) of a file that is about to be created;
// anything already there, a dangling link included, is refused.
Result<std::filesystem::path> validate_new_document_path(const std::filesystem::path& path);

// Every link followed; the error is the operating system's text.
Result<std::filesystem::path> canonicalize_owned_path(const std::filesystem::path& path);

// What the tracked-file writers take from a file on disk.
struct TrackedFileSnapshot {
  std::optional<int64_t> size_bytes;
  std::optional<int64_t> file_modified_disk_at;
  std::string path;  // display path
  std::string path_key;
  std::string file_name;
  std::optional<std::string> extension;
};

// Never reports a metadata failure: size and last-write time are then absent.
Result<TrackedFileSnapshot> build_tracked_file(const std::filesystem::path& path);
// The same from metadata the caller already read of that path (following links).
Result<TrackedFileSnapshot> build_tracked_file(const std::filesystem::path& path, const struct stat& metadata);

// The language id that the file's name alone determines, "text" when it names none. Reads no content.
std::string language_for_file_name(const std::filesystem::path& path);

// The path's text with invalid UTF-8 sequences shown as U+FFFD.
std::string lossy_path_text(const std::filesystem::path& path);

}  // namespace tw
