// The editor find count: how many matches a query has in the editor's text and which one the
// selection stands on, with a cap on the kept match positions, a time budget and a cancel flag.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tw::search {

inline constexpr char kFindCancelled[] = "Cancelled";
inline constexpr char kEmptyFindSearch[] = "Empty search string";

// One match in the editor's position unit (UTF-16 code units from the start of the text), end
// exclusive; start equals end for a match of the empty string.
struct FindSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// A window's last finished count. `spans` holds the first matches in text order, at most the cap;
// `match_count` counts every match (a lower bound when `approximate`).
struct StoredFindScan {
  std::vector<FindSpan> spans;
  std::uint64_t match_count = 0;
  bool approximate = false;
};

// The answer of the find commands.
struct FindScanResult {
  std::uint64_t request_id = 0;
  std::uint64_t match_count = 0;
  std::uint64_t current_match = 0;  // 1-based; 0 when there is none
  bool approximate = false;
};

struct FindQuery {
  std::string_view search;
  bool case_sensitive = false;
  bool whole_word = false;
  bool use_regex = false;
};

struct FindLimits {
  std::size_t max_kept_spans = 1'000'000;
  // The cancel flag and the clock are read only at every `check_every`th match.
  std::uint64_t check_every = 10'000;
  std::chrono::milliseconds time_budget{5'000};
  // A text of at least `parallel_from_bytes` is counted in pieces of about `piece_bytes` on `threads`
  // threads (0: one per processor). The matches are the same as one scan's.
  std::size_t parallel_from_bytes = 16u << 20;
  std::size_t piece_bytes = 4u << 20;
  unsigned threads = 0;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

struct FindScanOutcome {
  StoredFindScan scan;
  std::uint64_t current_match = 0;
};

// Counts the query's matches in `text` (UTF-8), leftmost first and without overlap. Errors:
// "Cancelled", "Empty search string", "Invalid regex: <engine's description>". A count stopped by the
// time budget is approximate. The selection bounds are UTF-16 positions of the same text.
Result<FindScanOutcome> editor_find_scan_blocking(std::string_view text, const FindQuery& query,
                                                  std::uint64_t selection_from, std::uint64_t selection_to,
                                                  const std::atomic<bool>& cancel, const FindLimits& limits = {});

// The 1-based match the selection stands on: the last match starting at or before `selection_to` when
// it ends after `selection_from`, else the next one, wrapping to the first. REQUIRES: spans sorted by
// start. 0 for no spans.
std::uint64_t current_match_index(std::span<const FindSpan> spans, std::uint64_t selection_from,
                                  std::uint64_t selection_to);

// current_match_index over a scan whose every match was kept and that reached the end; 0 otherwise.
std::uint64_t current_match_of(const StoredFindScan& scan, std::uint64_t selection_from, std::uint64_t selection_to);

}  // namespace tw::search
