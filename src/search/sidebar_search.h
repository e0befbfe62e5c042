// The body of one sidebar search: query analysis, the candidate files (walked and tracked), their
// content hits, and the ranked list cut to the limit. Runs on one blocking-pool thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "search/query.h"
#include "search/scoring.h"
#include "store/document_registry.h"
#include "store/storage.h"

namespace tw::search {

inline constexpr std::uint64_t kDefaultSearchLimit = 80;
inline constexpr std::uint64_t kMaxSearchLimit = 200;

// 80 when none was given, 1 for 0, at most 200.
std::uint64_t effective_search_limit(std::optional<std::uint64_t> limit);

struct SidebarSearchRequest {
  std::string query;
  std::string filter_mode;  // "unified", "vellums" or "local"; other text searches nothing
  std::uint64_t limit = kDefaultSearchLimit;
  SearchOptions options;
};

// The path a result shows for a Path key that no tracked row names: the key when absolute, a
// drive-letter key with its letter upper-cased, else "Failed to resolve search result path: " + key.
Result<std::string> candidate_path_from_key(const std::string& key);

// The ranked results without their document fields, at most `request.limit`. Ends at the first
// error, never with partial results: the store's messages, the walk's and the content search's
// ("Search cancelled." among them). Only the walk and the content search look at `cancel`.
Result<std::vector<SearchResult>> run_sidebar_search(const AppStorage& storage, const SidebarSearchRequest& request,
                                                     const std::atomic<bool>& cancel);

// The ranked hits that can still be granted to the window, each with its grant's id and generation. A
// hit whose file is gone, or lies on the other side of the notes-folder boundary than its source
// says, is left out.
std::vector<SearchResult> grant_search_results(const AppStorage& storage, DocumentRegistry& registry,
                                               const std::string& window, std::vector<SearchResult> results);

}  // namespace tw::search
