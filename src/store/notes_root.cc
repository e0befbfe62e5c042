/*
 * Finds the notes folder in two stages and sorts documents by it. First the stored setting, or a
 * default built from the environment, gives a path that is only required to be absolute. The
 * directory rules then inspect that path on disk and give back its canonical form. Classification
 * compares this form with a document's own canonical path, and a failed folder travels there as a
 * Result instead of ending the call.
 */
#include "store/notes_root.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace tw {
namespace fs = std::filesystem;

namespace {

constexpr const char* kNotesFolderName = "Tarnwick";

}  // namespace

Result<fs::path> default_notes_root() {
  if (const gchar* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); documents && *documents)
    return fs::path(documents) / kNotesFolderName;
  const char* home = std::getenv("HOME");
  // An empty HOME is refused here too, because an empty path is not absolute.
  if (!home || !fs::path(home).is_absolute())
    return fail("Unable to locate the Documents directory: HOME does not name an absolute folder");
  return fs::path(home) / "Documents" / kNotesFolderName;
}

Result<NotesRoot> effective_notes_root(const AppStorage& storage) {
  auto value = get_app_setting_value(storage, kNotesRootSettingKey);
  if (!value) return fail(value.error());
  return notes_root_from_setting(*value);
}

Result<NotesRoot> notes_root_from_setting(const std::optional<std::string>& value) {
  // Only an absent value selects the default. A stored empty string is a path that is not
  // absolute, so it fails below.
  if (!value) {
    auto fallback = default_notes_root();
    if (!fallback) return fail(fallback.error());
    return NotesRoot{std::move(*fallback), false};
  }
  fs::path configured(*value);
  if (!configured.is_absolute()) return fail("Configured notes root must be an absolute path.");
  return NotesRoot{std::move(configured), true};
}

Result<fs::path> ensure_notes_root_dir(const AppStorage& storage, bool create) {
  auto root = effective_notes_root(storage);
  if (!root) return fail(root.error());
  const fs::path& folder = root->path;
  struct stat st {};
  // stat follows links, so a link to an existing folder is not created over; check_notes_root_dir
  // judges it afterwards.
  if (create && ::stat(folder.c_str(), &st) != 0) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("Failed to create notes directory: " + ec.message());
  }
  return check_notes_root_dir(folder);
}

Result<fs::path> check_notes_root_dir(const fs::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0)
    return fail("Cannot inspect notes directory: " + std::error_code(errno, std::generic_category()).message());
  if (!S_ISDIR(st.st_mode)) return fail("Notes root must be a non-symlink directory.");
  auto canonical = canonicalize_owned_path(folder);
  if (!canonical) return fail("Cannot resolve notes directory: " + canonical.error().message);
  // Tested on the canonical form, so a spelling such as /usr/.. is caught as well.
  if (*canonical == canonical->root_path()) return fail("Notes root cannot be a filesystem root.");
  if (const char* home = std::getenv("HOME"); home && *home) {
    auto profile = canonicalize_owned_path(home);
    // Both sides are canonical, so a home reached through a link still matches. A HOME that does
    // not resolve skips the comparison.
    if (profile && !paths_differ(*profile, *canonical))
      return fail("Notes root cannot be the user profile directory.");
  }
  return canonical;
}

Result<DocumentClassification> classify_document_path(const AppStorage& storage, const fs::path& path) {
  return classify_document_path(ensure_notes_root_dir(storage, false), path);
}

Result<DocumentClassification> classify_document_path(const Result<fs::path>& notes_root, const fs::path& path) {
  // The document is checked before the folder result is looked at, so a bad path fails even when
  // no notes folder is available.
  auto canonical = validate_existing_document_path(path);
  if (!canonical) return fail(canonical.error());
  if (!notes_root) return DocumentClassification{std::move(*canonical), DocumentSource::kLocal};
  // path_is_within compares text only; it gives the right answer across links because both paths
  // are already canonical.
  auto inside = path_is_within(*canonical, *notes_root);
  if (!inside) return fail(inside.error());
  return DocumentClassification{std::move(*canonical), *inside ? DocumentSource::kVellums : DocumentSource::kLocal};
}

}  // namespace tw
