#include "store/recent_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <unordered_map>

#include "common/time.h"
#include "store/notes_root.h"
#include "text/utf8.h"

namespace tw {
namespace fs = std::filesystem;

namespace {

void diagnostic(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// The notes folder's direct entries that can be vellums: regular files with a valid, unhidden name.
// Links, folders and special files are judged without following them. None when the folder cannot
// be read at all.
// Each is the folder's text, a slash and the entry's name.
std::optional<std::vector<std::string>> list_candidate_vellums(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  const std::string prefix = folder.native() == "/" ? "/" : folder.native() + '/';
  std::vector<std::string> candidates;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.empty() || name.front() == '.' || !text::is_valid_utf8(name)) continue;
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat entry_st {};
      if (::fstatat(::dirfd(dir), entry->d_name, &entry_st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      regular = S_ISREG(entry_st.st_mode);
    }
    if (regular) candidates.push_back(prefix + std::string(name));
  }
  ::closedir(dir);
  return candidates;
}

bool row_matches(const TrackedFile& row, const TrackedFileSnapshot& snapshot, const std::string& language,
                 DocumentSource source) {
  return row.path == snapshot.path && row.file_name == snapshot.file_name && row.extension == snapshot.extension &&
         row.language == language && row.size_bytes == snapshot.size_bytes &&
         row.file_modified_disk_at == snapshot.file_modified_disk_at && row.source == document_source_name(source);
}

// The file checks of one synchronisation. The notes folder is resolved once, and a folder's canonical
// form once for all the files in it: a regular file that is no link is its canonical folder plus its name.
struct CheckedFile : DocumentClassification {
  struct stat metadata;  // of a regular file that is no link: what stat would give
};

// One lstat of a path: its metadata, or the error it gave.
struct Inspection {
  explicit Inspection(const char* path) : found(::lstat(path, &metadata) == 0), error(found ? 0 : errno) {}
  struct stat metadata {};
  bool found;
  int error;
};

class FileChecks {
 public:
  explicit FileChecks(const std::optional<fs::path>& notes_folder) {
    if (notes_folder) notes_key_ = tracked_path_key(*notes_folder);
  }

  // As classify_document_path against the folder resolved at the start.
  Result<CheckedFile> classify(const std::string& path) { return classify(path, Inspection(path.c_str())); }

  // The same for a path whose lstat the caller took.
  Result<CheckedFile> classify(const std::string& path, const Inspection& inspection) {
    if (path.empty() || path.front() != '/') return fail("Document path must be absolute.");
    const struct stat& st = inspection.metadata;
    if (!inspection.found) {
      const int err = inspection.error;
      const ErrorKind kind = err == ENOENT || err == ENOTDIR ? ErrorKind::kNotFound : ErrorKind::kIo;
      return fail(kind, "Cannot inspect document: " + std::error_code(err, std::generic_category()).message());
    }
    if (!S_ISREG(st.st_mode)) return fail("Document must be a regular, non-symlink file.");
    // Split as text: a regular file's path names it in its last component, after the last slash.
    const std::size_t slash = path.rfind('/');
    const Result<std::string>& folder = canonical_folder(path.substr(0, slash == 0 ? 1 : slash));
    if (!folder) return fail("Cannot resolve document: " + folder.error().message);
    std::string canonical_text = *folder;
    if (canonical_text != "/") canonical_text += '/';
    canonical_text.append(path, slash + 1);
    if (!text::is_valid_utf8(canonical_text)) return fail("Document path must be valid UTF-8.");
    fs::path canonical(std::move(canonical_text));
    if (!notes_key_) return CheckedFile{{std::move(canonical), DocumentSource::kLocal}, st};
    if (!*notes_key_) return fail(notes_key_->error());
    // A canonical path is its own key: containment is a comparison of components.
    const std::string& key = canonical.native();
    const std::string& notes = **notes_key_;
    const bool inside = key == notes || notes == "/" ||
                        (key.size() > notes.size() && key.starts_with(notes) && key[notes.size()] == '/');
    return CheckedFile{{std::move(canonical), inside ? DocumentSource::kVellums : DocumentSource::kLocal}, st};
  }

 private:
  const Result<std::string>& canonical_folder(std::string folder) {
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
      auto canonical = canonicalize_owned_path(folder);
      Result<std::string> text = canonical ? Result<std::string>(canonical->native())
                                           : Result<std::string>(fail(canonical.error()));
      it = folders_.emplace(std::move(folder), std::move(text)).first;
    }
    return it->second;
  }

  std::optional<Result<std::string>> notes_key_;  // none when the notes folder is not established
  std::unordered_map<std::string, Result<std::string>> folders_;
};

// Writes of one phase in one transaction, begun at the first write: a synchronisation that changes
// nothing writes nothing, and one that changes many rows commits once.
class WriteBatch {
 public:
  explicit WriteBatch(Connection& conn) : conn_(conn) {}
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;
  ~WriteBatch() { (void)commit(); }

  Status begin() {
    if (open_) return {};
    if (auto s = conn_.exec("BEGIN IMMEDIATE"); !s) return s;
    open_ = true;
    return {};
  }
  bool began() const { return open_; }
  Status commit() {
    if (!open_) return {};
    open_ = false;
    if (auto s = conn_.exec("COMMIT"); !s) {
      (void)conn_.exec("ROLLBACK");
      return s;
    }
    return {};
  }

 private:
  Connection& conn_;
  bool open_ = false;
};

// Every row by its key, and the stored paths newest `updated_at` first.
struct TrackedRows {
  std::vector<std::string> stored_paths;
  std::unordered_map<std::string, TrackedFile> by_key;
};

Result<TrackedRows> load_tracked_rows(Connection& conn) {
  TrackedRows rows;
  auto s = for_each_keyed_tracked_file(conn, [&rows](std::string&& key, TrackedFile&& row) {
    rows.stored_paths.push_back(row.path);
    rows.by_key.emplace(std::move(key), std::move(row));
  });
  if (!s) return fail(s.error());
  return rows;
}

// A vellum that is a new candidate, or whose row no longer matches its file, is written as a vellum.
Status upsert_candidate(Connection& conn, WriteBatch& batch,
                        const std::unordered_map<std::string, TrackedFile>& rows, const fs::path& path) {
  auto snapshot = build_tracked_file(path);
  if (!snapshot) return fail(snapshot.error());
  std::string language = language_for_file_name(path);
  auto row = rows.find(snapshot->path_key);
  if (row != rows.end() && row_matches(row->second, *snapshot, language, DocumentSource::kVellums)) return {};
  if (auto s = batch.begin(); !s) return s;
  return upsert_vellum_for_sync(conn, *snapshot, language, now_unix_millis());
}

// A vellum row whose file lies in a subfolder of the notes folder is not among the listed candidates;
// it keeps its row while that file is still a regular file.
bool kept_below_notes_folder(const std::string& stored_path, const fs::path& folder) {
  fs::path path(stored_path);
  auto parent_key = tracked_path_key(path.parent_path());
  auto folder_key = tracked_path_key(folder);
  if (!parent_key || !folder_key || *parent_key == *folder_key) return false;
  auto inside = path_is_within(path, folder);
  if (!inside || !*inside) return false;
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Phases 1 and 2: vellums copied into the notes folder gain rows, vellums gone from it lose theirs.
// Gives back the rows it read when it wrote none, so that the refresh need not read them again.
std::optional<TrackedRows> reconcile_notes_folder(Connection& conn, const Result<NotesRoot>& root) {
  if (!root) {
    diagnostic("sync_notes_tracking: failed to resolve notes root: " + root.error().message);
    return std::nullopt;
  }
  // Listed through its resolved form, so that entries carry the same keys as the rows the core writes
  // from canonical paths (a notes folder reached through a link would otherwise track each vellum twice).
  auto folder = canonicalize_owned_path(root->path);
  if (!folder) return std::nullopt;
  auto candidates = list_candidate_vellums(*folder);
  if (!candidates) return std::nullopt;

  auto loaded = load_tracked_rows(conn);
  if (!loaded) {
    diagnostic("sync_notes_tracking: failed to read tracked files: " + loaded.error().message);
    return std::nullopt;
  }
  const auto& rows = loaded->by_key;
  std::unordered_map<std::string, std::string> vellums;  // key -> stored path, of every vellum row
  for (const auto& [key, row] : rows)
    if (row.source == document_source_name(DocumentSource::kVellums)) vellums.emplace(key, row.path);

  WriteBatch batch(conn);
  // A resolved folder is normalized and an entry's name is one component other than "." and "..": a
  // candidate is its own key when all of it is valid UTF-8, which its name already is.
  const bool folder_is_key = text::is_valid_utf8(folder->native());
  for (const std::string& candidate : *candidates) {
    auto key = folder_is_key ? Result<std::string>(candidate) : tracked_path_key(candidate);
    if (!key) {
      diagnostic("sync_notes_tracking: failed to normalize path '" + lossy_path_text(candidate) + "': " + key.error().message);
      continue;
    }
    if (vellums.erase(*key) > 0) continue;
    if (auto s = upsert_candidate(conn, batch, rows, candidate); !s)
      diagnostic("sync_notes_tracking: failed to upsert '" + lossy_path_text(candidate) + "': " + s.error().message);
  }
  for (const auto& [key, stored_path] : vellums) {
    if (kept_below_notes_folder(stored_path, *folder)) continue;
    Status s = batch.begin();
    if (s) s = delete_tracked_file(conn, stored_path);
    if (!s) diagnostic("sync_notes_tracking: failed to delete tracked file '" + stored_path + "': " + s.error().message);
  }
  const bool wrote = batch.began();
  if (auto s = batch.commit(); !s) diagnostic("sync_notes_tracking: failed to upsert: " + s.error().message);
  if (wrote) return std::nullopt;
  return std::move(*loaded);
}

// The row a file check found already says what build_tracked_file would: read without building the
// snapshot, as almost every row of almost every call is unchanged. A canonical path is its own key and
// display text (normalized, valid UTF-8), and names a file, so its last component is the file name.
bool checked_file_unchanged(const TrackedFile& row, const CheckedFile& file, const std::string& language) {
  const std::string_view path = file.canonical_path.native();
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot != 0 && dot + 1 < name.size();
  const bool extension_matches = has_extension ? row.extension && *row.extension == name.substr(dot + 1)
                                               : !row.extension.has_value();
  return !name.empty() && row.path == path && row.file_name == name && extension_matches && row.language == language &&
         row.size_bytes == static_cast<int64_t>(file.metadata.st_size) &&
         row.file_modified_disk_at == file_time_millis(file.metadata.st_mtim) &&
         row.source == document_source_name(file.source);
}

// Phase 3: every row that still names a file takes that file's current size, time and source.
Status refresh_tracked_rows(Connection& conn, FileChecks& checks, std::optional<TrackedRows> read_before) {
  if (!read_before) {
    auto loaded = load_tracked_rows(conn);
    if (!loaded) return fail(loaded.error());
    read_before = std::move(*loaded);
  }
  auto& rows = read_before->by_key;

  WriteBatch batch(conn);
  for (const std::string& stored_path : read_before->stored_paths) {
    auto classified = checks.classify(stored_path);
    if (!classified) continue;
    std::string language = language_for_file_name(classified->canonical_path);
    if (auto same = rows.find(classified->canonical_path.native());
        same != rows.end() && checked_file_unchanged(same->second, *classified, language)) {
      continue;
    }
    auto snapshot = build_tracked_file(classified->canonical_path, classified->metadata);
    if (!snapshot) return fail(snapshot.error());
    auto current = rows.find(snapshot->path_key);
    if (current == rows.end()) continue;  // the update would change no row
    if (row_matches(current->second, *snapshot, language, classified->source)) continue;
    if (auto s = batch.begin(); !s) return s;
    if (auto s = refresh_tracked_file(conn, *snapshot, classified->source, language, now_unix_millis()); !s)
      return s;
    TrackedFile& row = current->second;  // as now stored, for a later row that resolves to the same file
    row.path = snapshot->path;
    row.file_name = snapshot->file_name;
    row.extension = snapshot->extension;
    row.language = language;
    row.size_bytes = snapshot->size_bytes;
    row.file_modified_disk_at = snapshot->file_modified_disk_at;
    row.source = document_source_name(classified->source);
  }
  return batch.commit();
}

bool is_gone_error(int error) { return error == ENOENT || error == ENOTDIR; }

// Only a file that is really gone loses its row; a file that cannot be inspected for another reason
// (permissions, I/O) may come back. A link is gone when what it names is; anything else as lstat saw it.
bool file_is_gone(const std::string& path, const Inspection& inspection) {
  if (!inspection.found) return is_gone_error(inspection.error);
  if (!S_ISLNK(inspection.metadata.st_mode)) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && is_gone_error(errno);
}

// The classification has just resolved the file to its canonical path: the grant is issued on it
// without resolving it again.
Result<RecentFile> grant_checked_file(FileChecks& checks, DocumentRegistry& registry, const std::string& window_label,
                                      const TrackedFile& row, const Inspection& inspection) {
  auto source = parse_tracked_source(row.source);
  if (!source) return fail(source.error());
  auto classified = checks.classify(row.path, inspection);
  if (!classified) return fail(classified.error());
  if (classified->source != *source) return fail("Tracked file no longer matches its authorized source.");
  AuthorizedDocument grant = registry.register_document(window_label, classified->canonical_path, *source,
                                                        permissions_for_source(*source), true);
  return RecentFile{row, grant.document_id, grant.generation};
}

// The notes folder as classification sees it: none when it cannot be established.
std::optional<fs::path> established_notes_folder(const Result<NotesRoot>& root) {
  if (!root) return std::nullopt;
  auto folder = check_notes_root_dir(root->path);
  if (!folder) return std::nullopt;
  return std::move(*folder);
}

}  // namespace

std::uint64_t clamp_recent_limit(std::optional<std::uint64_t> limit) {
  return std::clamp<std::uint64_t>(limit.value_or(kDefaultRecentLimit), 1, kMaxRecentLimit);
}

Result<RecentFile> grant_recent_file(const AppStorage& storage, DocumentRegistry& registry,
                                     const std::string& window_label, const TrackedFile& row) {
  auto root = effective_notes_root(storage);
  FileChecks checks(established_notes_folder(root));
  return grant_checked_file(checks, registry, window_label, row, Inspection(row.path.c_str()));
}

Result<std::vector<RecentFile>> sync_notes_tracking(const AppStorage& storage, DocumentRegistry& registry,
                                                    const std::string& window_label,
                                                    std::optional<std::uint64_t> limit) {
  const auto clamped = static_cast<int64_t>(clamp_recent_limit(limit));
  // One connection and one read of the notes folder setting serve the whole call.
  auto conn = open_connection(storage.database_path);
  if (!conn) return fail(conn.error());
  auto setting = get_app_setting_value(*conn, kNotesRootSettingKey);
  Result<NotesRoot> root = setting ? notes_root_from_setting(*setting) : Result<NotesRoot>(fail(setting.error()));
  FileChecks checks(established_notes_folder(root));

  auto unchanged = reconcile_notes_folder(*conn, root);
  if (auto s = refresh_tracked_rows(*conn, checks, std::move(unchanged)); !s) return fail(s.error());

  auto rows = list_recent_tracked_files(*conn, clamped);
  if (!rows) return fail(rows.error());
  std::vector<RecentFile> files;
  for (const TrackedFile& row : *rows) {
    const Inspection inspection(row.path.c_str());
    if (file_is_gone(row.path, inspection)) {
      (void)delete_tracked_file(*conn, row.path);
      continue;
    }
    auto granted = grant_checked_file(checks, registry, window_label, row, inspection);
    if (!granted) {
      diagnostic("Skipping unauthorized recent file: " + granted.error().message);
      continue;
    }
    files.push_back(std::move(*granted));
  }
  return files;
}

Json recent_file_json(const RecentFile& file) {
  const TrackedFile& row = file.row;
  auto optional_int = [](const std::optional<int64_t>& v) { return v ? Json(*v) : Json(nullptr); };
  Json out = Json::object();
  out["path"] = row.path;
  out["file_name"] = row.file_name;
  out["extension"] = row.extension ? Json(*row.extension) : Json(nullptr);
  out["language"] = row.language;
  out["source"] = row.source;
  out["size_bytes"] = optional_int(row.size_bytes);
  out["file_modified_app_at"] = optional_int(row.file_modified_app_at);
  out["file_modified_disk_at"] = optional_int(row.file_modified_disk_at);
  out["updated_at"] = row.updated_at;
  out["document_id"] = file.document_id;
  out["document_generation"] = file.document_generation;
  return out;
}

}  // namespace tw
