// The rows of `tracked_files`: every statement run against the table, and the two notifications that
// tell the page the list changed. Operations given `AppStorage` open and close their own connection;
// those given a `Connection` run on the caller's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/bridge.h"
#include "store/paths.h"
#include "store/storage.h"

namespace tw {

// One row as read back; `path_key` and `created_at` are never read.
struct TrackedFile {
  std::string path;
  std::string file_name;
  std::optional<std::string> extension;
  std::string language;
  std::string source;  // "vellums" or "local"; see parse_tracked_source
  std::optional<int64_t> size_bytes;
  std::optional<int64_t> file_modified_app_at;
  std::optional<int64_t> file_modified_disk_at;
  int64_t updated_at = 0;
};

inline constexpr const char* kRecentUpdatedEvent = "files://recent-updated";

// Exactly "vellums" or "local"; anything else is "Tracked file has an invalid source classification.".
Result<DocumentSource> parse_tracked_source(const std::string& text);

// Inserts the row unless its key is tracked already (then the row stays exactly as it was); true when a
// row was inserted. `file_modified_app_at` is now: the file was just opened.
Result<bool> track_file_if_absent(const AppStorage& storage, const std::filesystem::path& path, bool is_local);

// After a save through the core: every column but `path_key` and `created_at` is written.
Status upsert_tracked_file(const AppStorage& storage, const std::filesystem::path& path, bool is_local);

// After a vellum was renamed on disk: the old row moves to the new key (keeping its source, app time and
// creation time), or a vellum row is inserted when the old key had none.
Status update_renamed_tracked_file(const AppStorage& storage, const std::filesystem::path& old_path,
                                   const std::filesystem::path& new_path);

// A file found in the notes folder: inserted or updated as a vellum; the app time is never touched.
Status upsert_vellum_for_sync(Connection& conn, const TrackedFileSnapshot& snapshot, const std::string& language,
                              int64_t now);

// Brings an existing row up to date with its file; a key with no row changes nothing.
Status refresh_tracked_file(Connection& conn, const TrackedFileSnapshot& snapshot, DocumentSource source,
                            const std::optional<std::string>& language, int64_t now);

// Deleting a key that has no row succeeds.
Status delete_tracked_file(const AppStorage& storage, const std::filesystem::path& path);
Status delete_tracked_file(Connection& conn, const std::filesystem::path& path);

Result<std::optional<TrackedFile>> get_tracked_file(const AppStorage& storage, const std::filesystem::path& path);

// Newest `updated_at` first.
Result<std::vector<TrackedFile>> list_tracked_files(const AppStorage& storage);

// Hands every row with its key to `visit`, newest `updated_at` first, on the caller's connection. The
// recent list reads all rows on each call: this keeps them out of an intermediate list.
Status for_each_keyed_tracked_file(Connection& conn,
                                   const std::function<void(std::string&& path_key, TrackedFile&& row)>& visit);

// In the order of the recent list: the app's or else the disk's time, newest first, then name and key.
Result<std::vector<TrackedFile>> list_recent_tracked_files(Connection& conn, int64_t limit);

// Path key to stored display path, for every vellum row.
Result<std::map<std::string, std::string>> load_vellum_path_map(Connection& conn);

// The named event to every window with a null payload ("files://recent-updated" after a change that is
// not a save, "files://external-open-pending").
void emit_event_to_all(EventSink& events, const std::string& event);

// "files://recent-updated" to every window with "saved": a save through the core was recorded.
void emit_recent_updated(EventSink& events);

}  // namespace tw
