// The sidebar's recent list: the database is reconciled with the notes folder, every tracked row is
// refreshed from its file, and each listed file is granted to the asking window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "store/document_registry.h"
#include "store/storage.h"
#include "store/tracked_files.h"

namespace tw {

// A tracked row with the handle the asking window may open it by.
struct RecentFile {
  TrackedFile row;
  std::string document_id;
  std::uint64_t document_generation = 1;
};

inline constexpr std::uint64_t kDefaultRecentLimit = 50;
inline constexpr std::uint64_t kMaxRecentLimit = 200;

// Absent gives 50; the rest is held to 1..200.
std::uint64_t clamp_recent_limit(std::optional<std::uint64_t> limit);

// Issues (or reuses) the window's grant for a tracked row whose file still classifies as its source.
Result<RecentFile> grant_recent_file(const AppStorage& storage, DocumentRegistry& registry,
                                     const std::string& window_label, const TrackedFile& row);

// The whole of `get_recent_files`. Trouble with the notes folder is written to stderr and skipped; a
// folder that cannot be read never costs a vellum its row.
Result<std::vector<RecentFile>> sync_notes_tracking(const AppStorage& storage, DocumentRegistry& registry,
                                                    const std::string& window_label,
                                                    std::optional<std::uint64_t> limit);

// The snake_case object the page lists.
Json recent_file_json(const RecentFile& file);

}  // namespace tw
