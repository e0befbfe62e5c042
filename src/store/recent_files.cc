#include "store/recent_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>

#include "command/arguments.h"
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
std::optional<std::vector<fs::path>> list_candidate_vellums(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<fs::path> candidates;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.empty() || name.front() == '.' || !text::is_valid_utf8(name)) continue;
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat entry_st {};
      if (::fstatat(::dirfd(dir), entry->d_name, &entry_st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      regular = S_ISREG(entry_st.st_mode);
    }
    if (regular) candidates.push_back(folder / name);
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

// A vellum that is a new candidate, or whose row no longer matches its file, is written as a vellum.
Status upsert_candidate(const AppStorage& storage, Connection& conn, const fs::path& path) {
  auto snapshot = build_tracked_file(path);
  if (!snapshot) return fail(snapshot.error());
  std::string language = language_for_file_name(path);
  auto row = get_tracked_file(storage, path);
  if (!row) return fail("Failed to read tracked file for sync: " + row.error());
  if (row->has_value() && row_matches(**row, *snapshot, language, DocumentSource::kVellums)) return {};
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
void reconcile_notes_folder(const AppStorage& storage) {
  auto root = effective_notes_root(storage);
  if (!root) {
    diagnostic("sync_notes_tracking: failed to resolve notes root: " + root.error());
    return;
  }
  // Listed through its resolved form, so that entries carry the same keys as the rows the core writes
  // from canonical paths (a notes folder reached through a link would otherwise track each vellum twice).
  auto folder = canonicalize_owned_path(root->path);
  if (!folder) return;
  auto candidates = list_candidate_vellums(*folder);
  if (!candidates) return;

  auto conn = open_connection(storage.database_path);
  if (!conn) {
    diagnostic("sync_notes_tracking: failed to read tracked files: " + conn.error());
    return;
  }
  auto vellums = load_vellum_path_map(*conn);
  if (!vellums) {
    diagnostic("sync_notes_tracking: failed to read tracked files: " + vellums.error());
    return;
  }
  for (const fs::path& candidate : *candidates) {
    auto key = tracked_path_key(candidate);
    if (!key) {
      diagnostic("sync_notes_tracking: failed to normalize path '" + lossy_path_text(candidate) + "': " + key.error());
      continue;
    }
    if (vellums->erase(*key) > 0) continue;
    if (auto s = upsert_candidate(storage, *conn, candidate); !s)
      diagnostic("sync_notes_tracking: failed to upsert '" + lossy_path_text(candidate) + "': " + s.error());
  }
  for (const auto& [key, stored_path] : *vellums) {
    if (kept_below_notes_folder(stored_path, *folder)) continue;
    if (auto s = delete_tracked_file(storage, stored_path); !s)
      diagnostic("sync_notes_tracking: failed to delete tracked file '" + stored_path + "': " + s.error());
  }
}

// Phase 3: every row that still names a file takes that file's current size, time and source.
Status refresh_tracked_rows(const AppStorage& storage) {
  auto rows = list_tracked_files(storage);
  if (!rows) return fail(rows.error());
  for (const TrackedFile& row : *rows) {
    auto classified = classify_document_path(storage, row.path);
    if (!classified) continue;
    auto snapshot = build_tracked_file(classified->canonical_path);
    if (!snapshot) return fail(snapshot.error());
    std::string language = language_for_file_name(classified->canonical_path);
    auto current = get_tracked_file(storage, classified->canonical_path);
    if (!current) return fail("Failed to read tracked file for refresh: " + current.error());
    if (current->has_value() && row_matches(**current, *snapshot, language, classified->source)) continue;
    auto conn = open_connection(storage.database_path);
    if (!conn) return fail(conn.error());
    if (auto s = refresh_tracked_file(*conn, *snapshot, classified->source, language, now_unix_millis()); !s)
      return s;
  }
  return {};
}

// Only a file that is really gone loses its row; a file that cannot be inspected for another reason
// (permissions, I/O) may come back.
bool file_is_gone(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

Answer get_recent_files_command(App& app, Request& req) {
  TW_ARG(limit, read_optional_u64_argument("get_recent_files", "limit", req));
  auto storage = app.state<AppStorage>();
  auto registry = app.state<DocumentRegistry>();
  if (!storage || !registry) return Answer::error("The document store is not available.");
  auto files = sync_notes_tracking(*storage, *registry, req.window, limit);
  if (!files) return Answer::error(files.error());
  Json out = Json::array();
  for (const RecentFile& file : *files) out.push_back(recent_file_json(file));
  return Answer::ok(std::move(out));
}

constexpr Command kCommands[] = {
    sync_command("get_recent_files", get_recent_files_command),
};

}  // namespace

std::uint64_t clamp_recent_limit(std::optional<std::uint64_t> limit) {
  return std::clamp<std::uint64_t>(limit.value_or(kDefaultRecentLimit), 1, kMaxRecentLimit);
}

Result<RecentFile> grant_recent_file(const AppStorage& storage, DocumentRegistry& registry,
                                     const std::string& window_label, const TrackedFile& row) {
  auto source = parse_tracked_source(row.source);
  if (!source) return fail(source.error());
  auto classified = classify_document_path(storage, row.path);
  if (!classified) return fail(classified.error());
  if (classified->source != *source) return fail("Tracked file no longer matches its authorized source.");
  auto grant = issue_document_grant(registry, window_label, classified->canonical_path, *source,
                                    permissions_for_source(*source));
  if (!grant) return fail(grant.error());
  return RecentFile{row, grant->document_id, grant->generation};
}

Result<std::vector<RecentFile>> sync_notes_tracking(const AppStorage& storage, DocumentRegistry& registry,
                                                    const std::string& window_label,
                                                    std::optional<std::uint64_t> limit) {
  const auto clamped = static_cast<int64_t>(clamp_recent_limit(limit));
  reconcile_notes_folder(storage);
  if (auto s = refresh_tracked_rows(storage); !s) return fail(s.error());

  auto conn = open_connection(storage.database_path);
  if (!conn) return fail(conn.error());
  auto rows = list_recent_tracked_files(*conn, clamped);
  if (!rows) return fail(rows.error());
  std::vector<RecentFile> files;
  for (const TrackedFile& row : *rows) {
    if (file_is_gone(row.path)) {
      (void)delete_tracked_file(storage, row.path);
      continue;
    }
    auto granted = grant_recent_file(storage, registry, window_label, row);
    if (!granted) {
      diagnostic("Skipping unauthorized recent file: " + granted.error());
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

std::span<const Command> recent_files_commands() { return kCommands; }

}  // namespace tw
