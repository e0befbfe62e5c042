// The editor find commands: `editor_find_scan`, `editor_find_selection` and `cancel_editor_find`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "command/dispatcher.h"
#include "platform/bridge.h"
#include "search/find_stats.h"
#include "search/search_state.h"

namespace tw {

// One count of a window. While it runs it sits in the state's `runs` and its flag is shared by the
// command, the count and `cancel_editor_find`; once it succeeded it moves to `results` with its scan.
struct EditorFindRun {
  std::uint64_t request_id = 0;
  std::uint64_t token = 0;             // the window's latest token when the count started
  std::atomic<bool> cancelled{false};  // only ever goes from clear to set
  search::StoredFindScan scan;         // written before the run enters `results`, then only read
};

namespace search {

std::span<const Command> editor_find_commands();

// Registers a count for the window; the window's earlier count, if any, is cancelled and replaced.
std::shared_ptr<EditorFindRun> begin_find_run(EditorFindState& state, const std::string& window,
                                              std::uint64_t request_id);
// Unregisters the finished count and keeps its scan, only while it is still the window's latest: a
// count overtaken by a newer count or a cancel of its window leaves the stored scan alone.
void finish_find_run(EditorFindState& state, const std::string& window, std::shared_ptr<EditorFindRun> run,
                     StoredFindScan scan);

// {"requestId", "matchCount", "currentMatch", "approximate"}, in that order.
Json find_scan_result_json(const FindScanResult& result);

}  // namespace search
}  // namespace tw
