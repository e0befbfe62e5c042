// The editor find commands: `editor_find_scan`, `editor_find_selection` and `cancel_editor_find`.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "command/dispatcher.h"
#include "platform/bridge.h"
#include "search/find_stats.h"
#include "search/search_state.h"

namespace tw {

// One count of a window. While it runs it sits in the state's `runs` and its flag is shared by the
// command, the count and `cancel_editor_find`; once it succeeded it moves to `results` with its scan.
struct EditorFindRun {
  std::uint64_t request_id = 0;
  std::atomic<bool> cancelled{false};  // only ever goes from clear to set
  search::StoredFindScan scan;         // written before the run enters `results`, then only read
};

namespace search {

std::span<const Command> editor_find_commands();

// {"requestId", "matchCount", "currentMatch", "approximate"}, in that order.
Json find_scan_result_json(const FindScanResult& result);

}  // namespace search
}  // namespace tw
