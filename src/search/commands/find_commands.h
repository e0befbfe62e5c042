// The editor find commands: `editor_find_scan`, `editor_find_selection` and `cancel_editor_find`.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "command/dispatcher.h"
#include "platform/bridge.h"
#include "search/find_stats.h"
#include "search/search_state.h"

namespace tw {

namespace search {

std::span<const Command> editor_find_commands();

// {"requestId", "matchCount", "currentMatch", "approximate"}, in that order.
Json find_scan_result_json(const FindScanResult& result);

}  // namespace search
}  // namespace tw
