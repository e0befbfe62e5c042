// The sidebar search's commands: `search_sidebar_files` runs a search for the calling window (a newer
// search of the window cancels the older) and grants every hit; `cancel_sidebar_search` stops it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "command/dispatcher.h"
#include "search/scoring.h"
#include "search/sidebar_search_state.h"
#include "store/document_registry.h"
#include "store/storage.h"

namespace tw::search {

std::span<const Command> search_commands();

// A score as the shortest decimal that reads back as the same 32-bit float; null when not finite.
Json score_json(float score);
// The record with its keys in the answer's order.
Json search_result_json(const SearchResult& result);

// Test seam: runs on the blocking pool just before a search starts.
void set_before_sidebar_search_hook(std::function<void()> hook);

}  // namespace tw::search
