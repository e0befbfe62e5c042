/*
 * Gives paths the forms in which they are compared, and checks paths that must name an existing or
 * a new document. One group of functions works on the text alone, splitting it at slashes, and
 * yields keys, containment and component comparison. The other asks the file system: lstat judges
 * the named entry itself, then canonical resolution follows the links in its folders. A snapshot
 * draws on both, with a normalised key and the size and time from stat. Text comparison does not
 * see through links, so callers who need that pass canonical paths.
 */
#include "store/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "common/time.h"
#include "langdetect/file_name.h"
#include "text/utf8.h"

namespace tw {
namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

bool is_utf8(const fs::path& path) { return text::is_valid_utf8(path.native()); }

// Non-empty components below the root; `.` and `..` are kept as written.
std::vector<std::string_view> components(std::string_view text) {
  // The parts are views into the caller's text, which must outlive them.
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find('/', i);
    if (end == std::string_view::npos) end = text.size();
    // Leading, doubled and trailing separators give empty spans, which are dropped: "/a//b/"
    // yields "a" and "b".
    if (end > i) parts.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

}  // namespace

std::string_view document_source_name(DocumentSource source) {
  // Rows of tracked files are compared with these words, so changing one would stop stored rows
  // from matching.
  return source == DocumentSource::kVellums ? "vellums" : "local";
}

Result<fs::path> normalize_absolute_path(const fs::path& path) {
  const std::string& text = path.native();
  if (text.empty() || text.front() != '/') return fail("Tracked file path must be absolute.");
  std::vector<std::string_view> kept;
  for (auto part : components(text)) {
    if (part == ".") continue;
    if (part == "..") {
      // With nothing left to drop, ".." stays at the root: "/../a" gives "/a".
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string out;
  for (auto part : kept) {
    out += '/';
    out += part;
  }
  if (out.empty()) out = "/";
  return fs::path(out);
}

namespace {

// Whether normalising would give the text back unchanged: absolute, no empty, "." or ".." component
// and no trailing separator. Walked and stored paths mostly are, and the search keys every file.
bool is_normal_absolute(std::string_view text) {
  if (text.empty() || text.front() != '/') return false;
  if (text.size() == 1) return true;
  if (text.back() == '/') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '/') continue;
    const std::string_view rest = text.substr(i + 1);
    if (rest.starts_with('/')) return false;
    if (rest.starts_with('.')) {
      // A component counts as dots only when the text ends or a slash follows them, so ".git" and
      // "..." are normal names while "/a/.." is not normal.
      const std::size_t dots = rest.starts_with("..") ? 2 : 1;
      if (rest.size() == dots || rest[dots] == '/') return false;
    }
  }
  return true;
}

}  // namespace

Result<std::string> tracked_path_key(const fs::path& path) {
  // The shortcut must accept only text that normalisation would leave alone; otherwise one file
  // could get two different keys.
  if (is_normal_absolute(path.native())) {
    if (!is_utf8(path)) return fail("Tracked file path must be valid UTF-8.");
    return path.native();
  }
  auto normalized = normalize_absolute_path(path);
  if (!normalized) return fail(normalized.error());
  if (!is_utf8(*normalized)) return fail("Tracked file path must be valid UTF-8.");
  return normalized->native();
}

std::string lossy_path_text(const fs::path& path) { return text::to_valid_utf8(path.native()); }

std::string display_path(const fs::path& path) { return lossy_path_text(path); }

Result<bool> path_is_within(const fs::path& path, const fs::path& folder) {
  auto path_key = tracked_path_key(path);
  if (!path_key) return fail(path_key.error());
  auto folder_key = tracked_path_key(folder);
  if (!folder_key) return fail(folder_key.error());
  // The root needs its own case: its key already ends in a slash, so the boundary test below would
  // look one character too far.
  if (*path_key == *folder_key || *folder_key == "/") return true;
  // For the folder /x/notes the character at index 8 decides: it is '/' in /x/notes/a but '-' in
  // /x/notes-old. The size test comes first and keeps that index in range.
  return path_key->size() > folder_key->size() && path_key->starts_with(*folder_key) &&
         (*path_key)[folder_key->size()] == '/';
}

std::string path_component_text(const fs::path& path) {
  const std::string& text = path.native();
  // Relative paths are accepted and stay distinct from absolute ones: "a//b/" gives "a/b", "/a/b"
  // keeps its slash. Dots are not resolved, so "a/./b" differs from "a/b".
  std::string out = !text.empty() && text.front() == '/' ? "/" : "";
  for (auto part : components(text)) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += part;
  }
  return out;
}

bool paths_differ(const fs::path& a, const fs::path& b) { return path_component_text(a) != path_component_text(b); }

Result<fs::path> canonicalize_owned_path(const fs::path& path) {
  std::error_code ec;
  // Every component has to exist, which is why a file about to be created has only its parent
  // resolved here.
  fs::path canonical = fs::canonical(path, ec);
  if (ec) return fail(ec.message());
  return canonical;
}

Result<fs::path> validate_existing_document_path(const fs::path& path) {
  if (!path.is_absolute()) return fail("Document path must be absolute.");
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    // Saved at once, since later calls may overwrite errno.
    const int err = errno;
    // ENOTDIR means that something used as a folder on the way is not one, so the file cannot
    // exist there. Other failures, such as denied permission, leave open whether it does.
    const ErrorKind kind = err == ENOENT || err == ENOTDIR ? ErrorKind::kNotFound : ErrorKind::kIo;
    return fail(kind, "Cannot inspect document: " + errno_text(err));
  }
  // Only regular files count: folders, links, FIFOs, sockets and devices alike are refused.
  if (!S_ISREG(st.st_mode)) return fail("Document must be a regular, non-symlink file.");
  // lstat judged only the last component; links among the parent folders are accepted and resolved
  // here.
  auto canonical = canonicalize_owned_path(path);
  if (!canonical) return fail("Cannot resolve document: " + canonical.error().message);
  if (!is_utf8(*canonical)) return fail("Document path must be valid UTF-8.");
  return canonical;
}

Result<fs::path> validate_new_document_path(const fs::path& path) {
  if (!path.is_absolute()) return fail("Document path must be absolute.");
  // A path with a trailing slash has an empty file name and is refused below.
  fs::path name = path.filename();
  // "." and ".." name a folder, not a file to create.
  if (name.empty() || name == "." || name == "..") return fail("Document path must include a file name.");
  fs::path parent = path.parent_path();
  if (parent.empty()) return fail("Document path must have a parent directory.");
  auto resolved_parent = canonicalize_owned_path(parent);
  if (!resolved_parent) return fail("Cannot resolve document directory: " + resolved_parent.error().message);
  struct stat st {};
  // Resolution also succeeds for a parent that is a regular file, so its type is tested
  // separately.
  if (::stat(resolved_parent->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fail("Document parent must be a directory.");
  fs::path candidate = *resolved_parent / name;
  if (::lstat(candidate.c_str(), &st) == 0) return fail("A file already exists at the new document path.");
  // errno still belongs to the lstat above, so no call may come between. Only ENOENT shows that
  // the name is free.
  if (errno != ENOENT) return fail("Cannot inspect document: " + errno_text(errno));
  if (!is_utf8(candidate)) return fail("Document path must be valid UTF-8.");
  return candidate;
}

namespace {

Result<TrackedFileSnapshot> snapshot_of(const fs::path& path, const struct stat* metadata) {
  auto normalized = normalize_absolute_path(path);
  if (!normalized) return fail(normalized.error());
  if (!is_utf8(*normalized)) return fail("Tracked file path must be valid UTF-8.");

  TrackedFileSnapshot snap;
  snap.path_key = normalized->native();
  struct stat st {};
  // Without the caller's metadata, stat follows links to the target. If it fails, the pointer
  // stays null and size and time stay absent. The buffer is declared outside the condition because
  // the pointer may refer to it.
  if (!metadata && ::stat(normalized->c_str(), &st) == 0) metadata = &st;
  if (metadata) {
    snap.size_bytes = static_cast<int64_t>(metadata->st_size);
    snap.file_modified_disk_at = file_time_millis(metadata->st_mtim);
  }
  std::string name = lossy_path_text(normalized->filename());
  // The root has no file name, so its whole path stands in.
  snap.file_name = name.empty() ? lossy_path_text(*normalized) : name;
  size_t dot = name.rfind('.');
  // Only text after the last dot counts: "a.tar.gz" gives "gz", while ".profile" and "a." have no
  // extension. Letter case is kept.
  if (dot != std::string::npos && dot != 0 && dot + 1 < name.size()) snap.extension = name.substr(dot + 1);
  snap.path = display_path(*normalized);
  return snap;
}

}  // namespace

Result<TrackedFileSnapshot> build_tracked_file(const fs::path& path) { return snapshot_of(path, nullptr); }

Result<TrackedFileSnapshot> build_tracked_file(const fs::path& path, const struct stat& metadata) {
  return snapshot_of(path, &metadata);
}

std::string language_for_file_name(const fs::path& path) {
  const std::string name = path.filename().native();
  // The name is checked before detection, so the detector receives only non-empty, valid UTF-8.
  if (name.empty() || !text::is_valid_utf8(name)) return "text";
  auto id = langdetect::detect_from_file_name(name);
  return id ? std::string(*id) : std::string("text");
}

}  // namespace tw
